// The temperatures and the power drawn, as the temperatures tab reads them: the native scripts' every
// source, with the hardware monitor silent and no sensor-host companion beside the program.
#include "app/services/boost/power_readings.h"
#include "app/services/boost/temperatures.h"
#include "tests/app/ps_sweep/sweep.h"
#include "tests/support/refusing_port.h"

#include <chrono>

namespace vantrel::testing::sweep {
namespace sensors_rows {

namespace BS = BoostService;
using namespace std::chrono_literals;

// A Windows whose every temperature source answers: an ACPI zone, one disk through its reliability
// counters (both ways to them) and its SMART data, a performance-counter zone, an NVIDIA and an AMD card.
void sensorMachine(RealPowerShell& ps) {
    const QString cim = QStringLiteral("Get-CimInstance");
    cmdletAnswers(
        ps, cim, QStringLiteral("MSAcpi_ThermalZoneTemperature"),
        QStringLiteral(R"([{"InstanceName":"ACPI\\ThermalZone\\TZ00_0","CurrentTemperature":3182}])"));
    cmdletAnswers(ps, QStringLiteral("Get-PhysicalDisk"), {},
                  QStringLiteral(R"([{"DeviceId":"0","FriendlyName":"Samsung SSD 980"}])"));
    cmdletAnswers(ps, cim, QStringLiteral("MSFT_PhysicalDisk"),
                  QStringLiteral(R"([{"DeviceId":"0","FriendlyName":"Samsung SSD 980"}])"));
    cmdletAnswers(ps, QStringLiteral("Invoke-CimMethod"), QStringLiteral("GetStorageReliabilityCounter"),
                  QStringLiteral(R"({"StorageReliabilityCounter":{"Temperature":38}})"));
    cmdletAnswers(ps, QStringLiteral("Get-StorageReliabilityCounter"), {},
                  QStringLiteral(R"({"DeviceId":"0","Temperature":37})"));
    cmdletAnswers(
        ps, cim, QStringLiteral("MSStorageDriver_ATAPISmartData"),
        QStringLiteral(R"([{"InstanceName":"IDE\\DiskST1000\\\\4&abc_0","VendorSpecific":)"
                       R"([16,0,194,34,0,100,100,40,0,0,0,0,0,0,9,50,0,99,99,0,0,0,0,0,0,0,0,0,0,0]}])"));
    cmdletAnswers(ps, cim, QStringLiteral("Win32_PerfFormattedData_Counters_ThermalZoneInformation"),
                  QStringLiteral(R"([{"Name":"\\_TZ.TZ01","Temperature":318}])"));
    // The counters' paths are read only when the class gives nothing: here this Windows knows neither.
    ToolRule counterPaths;
    counterPaths.command = QStringLiteral("Get-Counter");
    counterPaths.error = QStringLiteral("The specified object was not found on the computer.");
    counterPaths.category = QStringLiteral("InvalidResult");
    counterPaths.mayGoUnused = true;
    ps.on(counterPaths);
    ps.answer(QStringLiteral("nvidia-smi"), QStringLiteral("temperature.gpu"),
              {QStringLiteral("NVIDIA GeForce RTX 3070, 57")});
    ps.answer(QStringLiteral("rocm-smi"), QStringLiteral("--showtemp"),
              {QStringLiteral("GPU[0]          : Temperature (Sensor edge) (C): 61.0")});
}

void graphicsCard(RealPowerShell& ps) {
    ps.answer(QStringLiteral("nvidia-smi"), QStringLiteral("power.draw"),
              {QStringLiteral("NVIDIA GeForce RTX 3090, 250.50, 350.00, 350.00, 80")});
}

// The monitor is not there (its port refuses the connection) and no companion is beside the program:
// what is read is the native scripts' alone. The limits leave a loaded machine's PowerShell its time.
BS::SensorSources nativeOnly(RealPowerShell& ps, const RefusingPort& monitorPort) {
    BS::SensorSources sources;
    sources.monitor = HwinfoService(monitorPort.port(), {300ms, 300ms, 300ms, 300ms});
    sources.programFolder = ps.home().root();
    sources.nativeLimit = 120s;
    sources.powerLimit = 120s;
    return sources;
}

// Readings with a why are partly read, or unread when nothing came.
template <typename Readings>
Outcome outcomeOf(const Readings& read) {
    if (read.unread)
        return read.readings.isEmpty() ? Outcome::unread(text(read.unread->why))
                                       : Outcome::partial(text(read.unread->why));
    return Outcome::done(std::to_string(read.readings.size()) + " readings");
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, Sweep,
    ::testing::Values(Row{"Temperatures", "readAllTemperatures", sensorMachine,
                          [](RealPowerShell& ps) {
                              const RefusingPort nobody;
                              return outcomeOf(await(BS::readAllTemperatures(nativeOnly(ps, nobody))));
                          }},
                      Row{"PowerReadings", "readComponentPowerReadings", graphicsCard,
                          [](RealPowerShell& ps) {
                              const RefusingPort nobody;
                              return outcomeOf(await(BS::readComponentPowerReadings(nativeOnly(ps, nobody))));
                          }}),
    rowName);

}  // namespace sensors_rows
}  // namespace vantrel::testing::sweep
