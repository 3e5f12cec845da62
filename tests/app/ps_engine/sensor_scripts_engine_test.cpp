// The native temperature and power scripts and the monitor's process check, run for real: Windows
// management answers from the table, nvidia-smi is the tool shadow, and what the readers make of the
// output is checked, on the main path and when sources fail.
#include "app/services/boost/power_readings.h"
#include "app/services/boost/temperatures.h"
#include "app/services/hwinfo_service.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace {

namespace BS = BoostService;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class SensorScripts : public EngineTest {
protected:
    void failingCmdlet(const char* command, const char* match) {
        cmdlet(QString::fromUtf8(command), QString::fromUtf8(match), {}, QStringLiteral("Classe non valide"));
    }
    static QString line(const ComponentTemperature& r) {
        return QStringLiteral("%1|%2|%3|%4").arg(r.label).arg(r.celsius).arg(r.category, r.kind);
    }
    static QStringList lines(const QList<ComponentTemperature>& readings) {
        QStringList out;
        for (const ComponentTemperature& r : readings) out << line(r);
        return out;
    }
};

TEST_F(SensorScripts, EverySourceOfTheTemperatureScriptGivesItsLine) {
    cmdlet("Get-CimInstance", "MSAcpi_ThermalZoneTemperature",
           R"([{"InstanceName":"ACPI\\ThermalZone\\TZ00_0","CurrentTemperature":3182},
               {"InstanceName":"ACPI\\ThermalZone\\TZS1_0","CurrentTemperature":3052},
               {"InstanceName":"","CurrentTemperature":2700}])");
    cmdlet("Get-PhysicalDisk", "", R"([{"DeviceId":"0","FriendlyName":"Samsung SSD 980"}])");
    cmdlet("Get-CimInstance", "MSFT_PhysicalDisk", R"([{"DeviceId":"0","FriendlyName":"Samsung SSD 980"}])");
    cmdlet("Invoke-CimMethod", "GetStorageReliabilityCounter",
           R"({"StorageReliabilityCounter":{"Temperature":38}})");
    // Attribute 0xC2 at the first entry, its raw value five bytes further.
    cmdlet("Get-CimInstance", "MSStorageDriver_ATAPISmartData",
           R"([{"InstanceName":"IDE\\DiskST1000\\\\4&abc_0","VendorSpecific":
               [16,0,194,34,0,100,100,40,0,0,0,0,0,0,9,50,0,99,99,0,0,0,0,0,0,0,0,0,0,0]},
               {"InstanceName":"IDE\\Empty_0"}])");
    cmdlet("Get-Counter", "Thermal Zone Information", R"({"CounterSamples":[
               {"InstanceName":"\\_tz.tz01","CookedValue":311.15},
               {"InstanceName":"_total","CookedValue":300.15}]})");
    ps->answer(QStringLiteral("nvidia-smi"), QStringLiteral("temperature.gpu"),
               {QStringLiteral("NVIDIA GeForce RTX 3070, 57"), QString()});
    // rocm-smi speaks English, whatever the language of Windows.
    ps->answer(QStringLiteral("rocm-smi"), QStringLiteral("--showtemp"),
               {QStringLiteral("GPU[0]          : Temperature (Sensor edge) (C): 61.0")});

    const QList<ComponentTemperature> readings = await(BS::_readTemperaturesFromNativeWindows());
    EXPECT_THAT(lines(readings), ElementsAre("TZ00|45|Processeur|cpu", "TZS1|32|Carte mère|board",
                                             "Samsung SSD 980|38|Stockage|disk", "4&abc_0|40|Stockage|disk",
                                             "_tz.tz01|38|Processeur|cpu", "Zone thermique|27|Processeur|cpu",
                                             "NVIDIA GeForce RTX 3070|57|GPU|gpu", "GPU AMD|61|GPU|gpu"));
    // Lines were found, so the last-resort sources were not asked.
    EXPECT_THAT(ps->callsOf(QStringLiteral("wmic")), IsEmpty());
}

TEST_F(SensorScripts, AFailingStepEndsAloneAndTheLastResortsComeInOrder) {
    failingCmdlet("Get-CimInstance", "MSAcpi_ThermalZoneTemperature");
    failingCmdlet("Get-CimInstance", "MSFT_PhysicalDisk");
    failingCmdlet("Get-Counter", "");
    // A card whose temperature is not a number ends its own step only.
    ps->answer(QStringLiteral("nvidia-smi"), QStringLiteral("temperature.gpu"),
               {QStringLiteral("RTX, [N/A]")});
    ps->answer(QStringLiteral("wmic"), QStringLiteral("CurrentTemperature"),
               {QStringLiteral("CurrentTemperature  "), QStringLiteral("3132  "), QString()});
    cmdlet("Get-CimInstance", "Win32_TemperatureProbe", R"([{"Description":"Sonde","CurrentReading":41}])");

    EXPECT_THAT(lines(await(BS::_readTemperaturesFromNativeWindows())), ElementsAre("CPU|40|Processeur|cpu"));
    ASSERT_EQ(ps->callsOf(QStringLiteral("wmic")).size(), 1);
    for (const QString& call : ps->callsOf(QStringLiteral("Get-CimInstance")))
        EXPECT_FALSE(call.contains(QLatin1String("Win32_TemperatureProbe"))) << call.toStdString();
}

// The thermal zones of the performance counters, whatever the display language of Windows: the
// counter's class first, then its path as an English and as a French Windows name it.
struct ThermalZoneCase {
    const char* name;
    bool classAnswers;
    const char* counterPath;  // the one path Get-Counter knows (a regex on its arguments), none when empty
    const char* expected;     // the line read, none when empty
};

class ThermalZones : public SensorScripts, public ::testing::WithParamInterface<ThermalZoneCase> {};

TEST_P(ThermalZones, AreReadWhateverTheLanguageOfWindows) {
    const ThermalZoneCase& c = GetParam();
    if (c.classAnswers)
        cmdlet("Get-CimInstance", "Win32_PerfFormattedData_Counters_ThermalZoneInformation",
               R"([{"Name":"\\_TZ.TZ01","Temperature":318},{"Name":"_Total","Temperature":318}])");
    else
        failingCmdlet("Get-CimInstance", "Win32_PerfFormattedData_Counters_ThermalZoneInformation");
    // This Windows knows one counter path at most: every other one fails, whichever the script tries.
    ToolRule otherPaths;
    otherPaths.command = QStringLiteral("Get-Counter");
    otherPaths.error = QStringLiteral("Classe non valide");
    otherPaths.mayGoUnused = true;
    ps->on(otherPaths);
    if (*c.counterPath)
        cmdlet("Get-Counter", c.counterPath,
               R"({"CounterSamples":[{"InstanceName":"\\_tz.tz02","CookedValue":313.15}]})");

    const QStringList read = lines(await(BS::_readTemperaturesFromNativeWindows()));
    if (*c.expected)
        EXPECT_EQ(read.value(0), QString::fromUtf8(c.expected)) << read.join(u',').toStdString();
    else
        EXPECT_THAT(read, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThermalZones,
    ::testing::Values(ThermalZoneCase{"theClass", true, "", "_TZ.TZ01|44.9|Processeur|cpu"},
                      ThermalZoneCase{"englishPath", false, R"(\\Temperature)", "_tz.tz02|40|Processeur|cpu"},
                      ThermalZoneCase{"frenchPath", false, "Température", "_tz.tz02|40|Processeur|cpu"},
                      ThermalZoneCase{"nothingAnswers", false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SensorScripts, TheProbesAreTheLastResortOfAll) {
    cmdlet("Get-CimInstance", "Win32_TemperatureProbe", R"([{"Description":"Sonde","CurrentReading":41}])");
    EXPECT_THAT(lines(await(BS::_readTemperaturesFromNativeWindows())),
                ElementsAre("Sonde|41|Processeur|cpu"));
}

TEST_F(SensorScripts, ThePowerScriptMeasuresOrEstimatesAndSaysWhich) {
    ps->answer(QStringLiteral("nvidia-smi"), QStringLiteral("power.draw"),
               {QStringLiteral("NVIDIA GeForce RTX 3060, [N/A], 200.00, 180.00, 50"),
                QStringLiteral("NVIDIA GeForce GTX 1650, [N/A], 50.00, [N/A], 0"),
                QStringLiteral("NVIDIA GeForce RTX 3090, 250.50, 350.00, 350.00, 80"),
                QStringLiteral("NVIDIA GeForce RTX 4090, 712.00, 600.00, 600.00, 99")});
    const QList<ComponentPowerReading> readings = await(BS::_readPowerFromNativeWindows());
    ASSERT_EQ(readings.size(), 3);
    EXPECT_EQ(readings[0], (ComponentPowerReading{"NVIDIA GeForce RTX 3060", 91.7, "GPU", "gpu",
                                                  "NVIDIA GeForce RTX 3060", true}));
    EXPECT_EQ(readings[1], (ComponentPowerReading{"NVIDIA GeForce GTX 1650", 5, "GPU", "gpu",
                                                  "NVIDIA GeForce GTX 1650", true}));
    EXPECT_EQ(readings[2], (ComponentPowerReading{"NVIDIA GeForce RTX 3090", 250.5, "GPU", "gpu",
                                                  "NVIDIA GeForce RTX 3090", false}));
}

// A number that does not parse ends the whole script body; what was gathered before is still written.
TEST_F(SensorScripts, ThePowerScriptKeepsTheLinesBeforeAnError) {
    ps->answer(QStringLiteral("nvidia-smi"), QStringLiteral("power.draw"),
               {QStringLiteral("NVIDIA GeForce RTX 3090, 250.50, 350.00, 350.00, 80"),
                QStringLiteral("NVIDIA GeForce RTX 3080, 1.2.3, 320.00, 320.00, 80"),
                QStringLiteral("NVIDIA GeForce RTX 3070, 200.00, 220.00, 220.00, 80")});
    const QList<ComponentPowerReading> readings = await(BS::_readPowerFromNativeWindows());
    ASSERT_EQ(readings.size(), 1);
    EXPECT_EQ(readings[0].label, QStringLiteral("NVIDIA GeForce RTX 3090"));
}

// No such process is Windows' "not found", which is "not running"; any other error is no answer.
void noMonitor(RealPowerShell& ps) {
    ToolRule rule;
    rule.command = QStringLiteral("Get-Process");
    rule.match = QStringLiteral("LibreHardwareMonitor");
    rule.error = QStringLiteral("Cannot find a process with the name \"LibreHardwareMonitor\".");
    rule.category = QStringLiteral("ObjectNotFound");
    ps.on(rule);
}

TEST_F(SensorScripts, TheMonitorsProcessCheckReadsGetProcess) {
    EXPECT_FALSE(await(HwinfoService::isRunning()));
    noMonitor(*ps);
    EXPECT_FALSE(await(HwinfoService::isRunning()));
    cmdlet("Get-Process", "LibreHardwareMonitor", R"([{"Name":"LibreHardwareMonitor","Id":4242}])");
    EXPECT_TRUE(await(HwinfoService::isRunning()));
    failingCmdlet("Get-Process", "LibreHardwareMonitor");
    EXPECT_EQ(await(HwinfoService::checkRunning()), std::nullopt);
    EXPECT_THROW(await(HwinfoService::isRunning()), BS::ReadingUnavailable);
}

// The monitor's stop and duplicate scripts over the process list: each instance by the order it
// started in, whatever order the list comes in.
const char* const kTwoMonitors =
    R"([{"Name":"started-later","StartTime":"2026-03-02T10:00:00"},
        {"Name":"started-first","StartTime":"2026-03-01T10:00:00"}])";

QStringList pipedInto(const QList<ToolCall>& calls, const QString& command) {
    QStringList piped;
    for (const ToolCall& call : calls)
        if (call.command == command) piped << call.input;
    return piped;
}

TEST_F(SensorScripts, OnlyTheMonitorThatStartedFirstSurvivesItsDuplicates) {
    cmdlet("Get-Process", "LibreHardwareMonitor", kTwoMonitors);
    await(HwinfoService::_killDuplicateInstances());
    EXPECT_EQ(pipedInto(ps->calls(), "Stop-Process"), QStringList({"started-later"}));
}

TEST_F(SensorScripts, ALoneMonitorIsNotADuplicate) {
    cmdlet("Get-Process", "LibreHardwareMonitor", R"([{"Name":"alone","StartTime":"2026-03-01T10:00:00"}])");
    await(HwinfoService::_killDuplicateInstances());
    EXPECT_TRUE(ps->callsOf("Stop-Process").isEmpty());
    // No monitor at all: nothing is handed to Stop-Process either, and the stop is confirmed.
    noMonitor(*ps);
    await(HwinfoService::_killDuplicateInstances());
    EXPECT_NO_THROW(await(HwinfoService::stopBackground()));
    EXPECT_TRUE(pipedInto(ps->calls(), "Stop-Process").isEmpty());
}

// A process list or an end Windows refused: the stop says so in Windows' words.
TEST_F(SensorScripts, AStopWindowsRefusedRaises) {
    failingCmdlet("Get-Process", "LibreHardwareMonitor");
    EXPECT_THROW(await(HwinfoService::stopBackground()), std::runtime_error);
    cmdlet("Get-Process", "LibreHardwareMonitor", kTwoMonitors);
    ps->cmdletFails(QStringLiteral("Stop-Process"), {}, QStringLiteral("Access is denied."));
    try {
        await(HwinfoService::stopBackground());
        ADD_FAILURE() << "a refused stop read as done";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), HasSubstr("Access is denied."));
    }
}

TEST_F(SensorScripts, StoppingEndsEveryMonitor) {
    cmdlet("Get-Process", "LibreHardwareMonitor", kTwoMonitors);
    await(HwinfoService::stopBackground());
    QStringList stopped = pipedInto(ps->calls(), "Stop-Process");
    stopped.sort();
    EXPECT_EQ(stopped, QStringList({"started-first", "started-later"}));
}

}  // namespace
}  // namespace vantrel::testing
