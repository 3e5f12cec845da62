// The CPU side of a driver scan on a well-equipped PC: parsing the inventory script's output for 1,000
// devices and de-duplicating 300 candidates against it (aim: under 10 ms together). The scripts
// themselves take seconds on Windows; this is what the UI thread adds.
//
// Run: build/linux/bin/bench_drivers
#include "app/services/driver_scanner_service.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

using namespace vantrel;
namespace DS = DriverScannerService;

constexpr int kDevices = 1000;
constexpr int kCandidates = 300;

const char* const kClasses[] = {"Display", "Net",      "MEDIA",     "System",
                                "USB",     "HIDClass", "DiskDrive", "Bluetooth"};
const char* const kVendors[] = {"10DE", "1002", "8086", "10EC", "1022", "14E4", "144D", "1B21"};
const char* const kMakers[] = {"NVIDIA",
                               "Advanced Micro Devices, Inc.",
                               "Intel Corporation",
                               "Realtek",
                               "Microsoft",
                               "Broadcom",
                               "Samsung",
                               "ASMedia Technology"};

// One line per device as the inventory script writes it, with a few lines that are skipped.
QString recordedInventory() {
    QString out;
    for (int i = 0; i < kDevices; ++i) {
        const int k = i % 8;
        const QString hw = QStringLiteral("PCI\\VEN_%1&DEV_%2&SUBSYS_%3")
                               .arg(QLatin1String(kVendors[k]))
                               .arg(i % 0xFFFF, 4, 16, QLatin1Char('0'))
                               .arg(i * 7919, 8, 16, QLatin1Char('0'))
                               .toUpper();
        out += QStringLiteral(
                   "Périphérique numéro %1 (%2)|||%3\\4&%4&0&00%5|||%3|||%6|||%2|||%7.0.%8.%9|||"
                   "%10/%11/20%12|||oem%1.inf|||False\r\n")
                   .arg(i)
                   .arg(QLatin1String(kMakers[k]))
                   .arg(hw)
                   .arg(i * 31, 6, 16, QLatin1Char('0'))
                   .arg(i % 100, 2, 10, QLatin1Char('0'))
                   .arg(QLatin1String(kClasses[k]))
                   .arg(10 + k)
                   .arg(i % 50)
                   .arg(i)
                   .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                   .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                   .arg(15 + i % 10);
        if (i % 97 == 0)
            out += QStringLiteral("Software device|||SW\\{%1}\\x|||SW\\{%1}|||SoftwareDevice\r\n").arg(i);
    }
    return out;
}

// Candidates as the sources produce them: a third for inventory devices (some twice), the rest by name.
QList<DriverPackage> candidates(const QList<HardwareDevice>& devices) {
    const char* const sources[] = {"windows_update", "outdated", "pnputil", "intel", "nvidia", "amd_chipset"};
    QList<DriverPackage> out;
    for (int i = 0; i < kCandidates; ++i) {
        DriverPackage p;
        p.source = QString::fromLatin1(sources[i % 6]);
        p.name = QStringLiteral("Pilote %1 - %2 Wireless Audio Controller - 31.0.%3")
                     .arg(i % 250)
                     .arg(p.source)
                     .arg(i);
        if (i % 3 == 0) p.hardwareId = devices[(i * 13) % devices.size()].hardwareId;
        if (i % 4 == 1) p.provider = QStringLiteral("Intel");
        if (i % 5 == 2) p.component = QStringLiteral("Réseau");
        out.append(p);
    }
    return out;
}

void BM_ParseInventory(benchmark::State& state) {
    const QString output = recordedInventory();
    for (auto _ : state) benchmark::DoNotOptimize(DS::_parseInventory(output));
}
BENCHMARK(BM_ParseInventory)->Unit(benchmark::kMillisecond);

void BM_Deduplicate(benchmark::State& state) {
    const QList<HardwareDevice> devices = DS::_parseInventory(recordedInventory());
    const QList<DriverPackage> packages = candidates(devices);
    for (auto _ : state) benchmark::DoNotOptimize(DS::_deduplicatePackages(packages, devices));
}
BENCHMARK(BM_Deduplicate)->Unit(benchmark::kMillisecond);

// The figure the budget is about: both steps, as one scan does them.
void BM_ParseAndDeduplicate(benchmark::State& state) {
    const QString output = recordedInventory();
    const QList<DriverPackage> packages = candidates(DS::_parseInventory(output));
    for (auto _ : state) {
        const QList<HardwareDevice> devices = DS::_parseInventory(output);
        benchmark::DoNotOptimize(DS::_deduplicatePackages(packages, devices));
    }
}
BENCHMARK(BM_ParseAndDeduplicate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
