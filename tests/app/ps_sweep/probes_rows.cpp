// The probes: memory, processor, drives, network, processes, the PC's parts and the uptime.
#include "app/models/system_info.h"
#include "app/services/boost/probes.h"
#include "tests/app/ps_sweep/sweep.h"

#include <QMap>
#include <QVariantMap>

namespace vantrel::testing::sweep {
namespace probes_rows {

namespace BS = BoostService;

// A Windows PC whose every probe answers.
void machine(RealPowerShell& ps) {
    // The same WMI classes can be asked for through either cmdlet, and a rule answers just the
    // command it names. Win32_Processor is therefore scripted twice below, once for the load
    // through cim and once for the name through wmi.
    const QString cim = QStringLiteral("Get-CimInstance");
    const QString wmi = QStringLiteral("Get-WmiObject");
    // Windows gives these two sizes in kilobytes: 16777216 is 16 GiB in total and 8388608 is 8 GiB
    // free, so half the memory is in use. The boot time carries its UTC offset.
    cmdletAnswers(ps, cim, QStringLiteral("Win32_OperatingSystem"),
                  QStringLiteral(R"({"TotalVisibleMemorySize":16777216,"FreePhysicalMemory":8388608,)"
                                 R"("LastBootUpTime":"2026-12-17T08:00:00+00:00"})"));
    // Capacity is in bytes, unlike the sizes above: 17179869184 is 16 GiB, the same total as the
    // operating system reports. The reply is an array of one module.
    cmdletAnswers(
        ps, cim, QStringLiteral("Win32_PhysicalMemory"),
        QStringLiteral(R"([{"Manufacturer":"Kingston","Speed":3200,"ConfiguredClockSpeed":3200,)"
                       R"("Capacity":17179869184,"SMBIOSMemoryType":26,"FormFactor":12,"BankLabel":"BANK 0",)"
                       R"("PartNumber":"KF432C16BB/16"}])"));
    cmdletAnswers(ps, cim, QStringLiteral("Win32_Processor"), QStringLiteral(R"({"LoadPercentage":12})"));
    // Sizes in bytes, with 256000000000 free out of 512000000000, so the drive is exactly half
    // full.
    cmdletAnswers(ps, cim, QStringLiteral("Win32_LogicalDisk"),
                  QStringLiteral(R"([{"DeviceID":"C:","Size":512000000000,"FreeSpace":256000000000}])"));
    // The address and the gateway are objects inside arrays, and the DNS servers sit one array
    // deeper, under ServerAddresses. Flattening this shape would no longer resemble what the
    // cmdlet returns.
    cmdletAnswers(
        ps, QStringLiteral("Get-NetIPConfiguration"), {},
        QStringLiteral(R"([{"InterfaceAlias":"Ethernet","IPv4Address":[{"IPAddress":"192.168.1.20"}],)"
                       R"("IPv4DefaultGateway":[{"NextHop":"192.168.1.1"}],)"
                       R"("DNSServer":[{"ServerAddresses":["192.168.1.1"]}]}])"));
    // Working sets are in bytes: 104857600 is 100 MiB and 2147483648 is 2 GiB, one more than a
    // signed 32-bit integer can hold. The smaller process comes first, so the reply is not already
    // in descending order of memory.
    cmdletAnswers(ps, QStringLiteral("Get-Process"), {},
                  QStringLiteral(R"([{"ProcessName":"explorer","WorkingSet64":104857600,"Id":4321},)"
                                 R"({"ProcessName":"jeu","WorkingSet64":2147483648,"Id":5555}])"));
    cmdletAnswers(ps, wmi, QStringLiteral("Win32_BaseBoard"),
                  QStringLiteral(R"({"Product":"B650 AORUS ELITE"})"));
    cmdletAnswers(ps, wmi, QStringLiteral("Win32_Processor"),
                  QStringLiteral(R"({"Name":"AMD Ryzen 7 7800X3D"})"));
    cmdletAnswers(ps, wmi, QStringLiteral("Win32_VideoController"),
                  QStringLiteral(R"({"Name":"NVIDIA GeForce RTX 4070"})"));
}

// Ignores the value and returns a fixed text, so these rows check that a reading arrives, not that
// its figures are right. A probe returning a wrong number or an empty list gets the same text as a
// good one.
template <typename T>
std::string some(const T&) {
    return "a value";
}

// getPcConfig can put a failure in the text of a part instead of throwing, so the three parts have
// to be inspected before the result counts as read.
Outcome pcConfig(RealPowerShell&) {
    try {
        const PcConfigInfo pc = await(BS::getPcConfig());
        // Parts are tested in the order motherboard, processor, graphics card, and the first bad
        // one ends the check. "Lecture impossible" is matched as a prefix because a reason may
        // follow it, while "Erreur" must be the entire text. A good board with a processor of
        // "Erreur" gives unread("Erreur").
        for (const QString& part : {pc.motherboard, pc.cpu, pc.gpu})
            if (part.startsWith(QLatin1String("Lecture impossible")) || part == QLatin1String("Erreur"))
                return Outcome::unread(text(part));
        return Outcome::done(text(pc.cpu));
    } catch (const std::exception& e) {
        return Outcome::unread(e.what());
    }
}

// All the rows share one world, so a changed reply in machine() can affect several of them. The
// template arguments of reading and some must both name the type the probe returns.
INSTANTIATE_TEST_SUITE_P(
    Probes, Sweep,
    ::testing::Values(
        Row{"RamUsage", "getRamUsage", machine,
            reading<RamUsageInfo>([] { return BS::getRamUsage(); }, some<RamUsageInfo>)},
        Row{"RamModules", "getRamModules", machine,
            reading<QList<RamModuleInfo>>([] { return BS::getRamModules(); }, some<QList<RamModuleInfo>>)},
        Row{"CpuUsage", "getCpuUsage", machine,
            reading<double>([] { return BS::getCpuUsage(); }, some<double>)},
        Row{"DiskUsage", "getDiskUsage", machine,
            reading<QList<DiskUsageInfo>>([] { return BS::getDiskUsage(); }, some<QList<DiskUsageInfo>>)},
        Row{"NetworkInfo", "getNetworkInfo", machine,
            reading<QMap<QString, QString>>([] { return BS::getNetworkInfo(); },
                                            some<QMap<QString, QString>>)},
        Row{"TopProcesses", "getTopMemoryProcesses", machine,
            reading<QList<QVariantMap>>([] { return BS::getTopMemoryProcesses(); },
                                        some<QList<QVariantMap>>)},
        Row{"ProcessCount", "getProcessCount", machine,
            reading<int>([] { return BS::getProcessCount(); }, some<int>)},
        Row{"Uptime", "getSystemUptime", machine,
            reading<std::chrono::milliseconds>([] { return BS::getSystemUptime(); },
                                               some<std::chrono::milliseconds>)},
        Row{"PcConfig", "getPcConfig", machine, pcConfig}),
    rowName);

}  // namespace probes_rows
}  // namespace vantrel::testing::sweep
