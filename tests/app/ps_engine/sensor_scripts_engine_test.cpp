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

// A source Windows refused is unread, named, with Windows' own words; one this Windows does not have (no
// such class or namespace, a provider that does not serve it, a program's "not there" code) is no sensor.
struct SourceCase {
    const char* name;
    std::function<void(RealPowerShell&)> windows;
    const char* unread;  // what the reading's why holds; none when empty
};

ToolRule sensorError(const char* command, const char* match, const char* message, const char* category) {
    ToolRule rule;
    rule.command = QString::fromUtf8(command);
    rule.match = QString::fromUtf8(match);
    rule.error = QString::fromUtf8(message);
    rule.category = QString::fromUtf8(category);
    return rule;
}

ToolRule sensorTool(const char* command, const char* match, QStringList out, QStringList err, int exitCode) {
    ToolRule rule;
    rule.command = QString::fromUtf8(command);
    rule.match = QString::fromUtf8(match);
    rule.out = std::move(out);
    rule.err = std::move(err);
    rule.exitCode = exitCode;
    return rule;
}

// One disk of the storage namespace. (Its reliability counters answer nothing without a rule of the
// test's: no sensor.)
void sensorDisk(RealPowerShell& ps) {
    ToolRule disks;
    disks.command = QStringLiteral("Get-CimInstance");
    disks.match = QStringLiteral("MSFT_PhysicalDisk");
    disks.json = QStringLiteral(R"([{"DeviceId":"0","FriendlyName":"Samsung SSD 980"}])");
    ps.on(disks);
}

class TemperatureSources : public SensorScripts, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(TemperatureSources, AreUnreadWhenRefusedAndNoneWhenAbsent) {
    GetParam().windows(*ps);
    const TemperatureReadings read = await(BS::_readNativeWindowsTemperatures());
    EXPECT_TRUE(read.readings.isEmpty());
    if (*GetParam().unread) {
        ASSERT_TRUE(read.unread.has_value());
        EXPECT_THAT(read.unread->why.toStdString(), ::testing::HasSubstr(GetParam().unread));
        EXPECT_TRUE(read.unread->retryHelps);
    } else {
        EXPECT_EQ(read.unread, std::nullopt) << read.unread->why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TemperatureSources,
    ::testing::Values(
        SourceCase{"RefusedZones",
                   [](RealPowerShell& ps) {
                       ps.on(sensorError("Get-CimInstance", "MSAcpi_ThermalZoneTemperature", "Access denied",
                                         "PermissionDenied"));
                   },
                   "zones thermiques ACPI : Access denied"},
        SourceCase{"ZonesOfAnUnknownClass",
                   [](RealPowerShell& ps) {
                       ps.on(sensorError("Get-CimInstance", "MSAcpi_ThermalZoneTemperature", "Invalid class",
                                         "MetadataError"));
                   },
                   ""},
        SourceCase{"ZonesNotServedHere",
                   [](RealPowerShell& ps) {
                       ps.on(sensorError("Get-CimInstance", "MSAcpi_ThermalZoneTemperature", "Not supported",
                                         "NotImplemented"));
                   },
                   ""},
        SourceCase{"RefusedDiskList",
                   [](RealPowerShell& ps) {
                       ps.on(sensorError("Get-PhysicalDisk", "", "Access denied", "PermissionDenied"));
                   },
                   "liste des disques : Access denied"},
        SourceCase{"RefusedReliabilityCounters",
                   [](RealPowerShell& ps) {
                       sensorDisk(ps);
                       ps.on(sensorError("Invoke-CimMethod", "GetStorageReliabilityCounter", "Access denied",
                                         "PermissionDenied"));
                   },
                   "compteurs de fiabilité des disques : Access denied"},
        SourceCase{"RefusedStorageCounters",
                   [](RealPowerShell& ps) {
                       ToolRule disks;
                       disks.command = QStringLiteral("Get-PhysicalDisk");
                       disks.json = QStringLiteral(R"([{"DeviceId":"0","FriendlyName":"Samsung SSD 980"}])");
                       ps.on(disks);
                       ps.on(sensorError("Get-StorageReliabilityCounter", "", "Access denied",
                                         "PermissionDenied"));
                   },
                   "compteurs de fiabilité des disques : Access denied"},
        SourceCase{"RefusedZonesOfTheCountersWhosePathsAreUnknown",
                   [](RealPowerShell& ps) {
                       ps.on(sensorError("Get-CimInstance", "ThermalZoneInformation", "Access denied",
                                         "PermissionDenied"));
                       ps.on(sensorError("Get-Counter", "",
                                         "The specified object was not found on the computer.",
                                         "InvalidResult"));
                   },
                   "zones thermiques des compteurs de performance : Access denied"},
        SourceCase{"NvidiaSmiWithoutItsDriver",
                   [](RealPowerShell& ps) {
                       ps.on(sensorTool(
                           "nvidia-smi", "temperature.gpu",
                           {QStringLiteral("NVIDIA-SMI has failed because it couldn't communicate with the "
                                           "NVIDIA driver.")},
                           {}, 9));
                   },
                   "nvidia-smi : code 9 : NVIDIA-SMI has failed"},
        SourceCase{"RocmSmiRefused",
                   [](RealPowerShell& ps) {
                       ps.on(sensorTool("rocm-smi", "", {}, {QStringLiteral("Access is denied.")}, 5));
                   },
                   "rocm-smi : code 5 : Access is denied"},
        // wmic exits with WMI's return code: "Not supported" (0x8004100C) is a class this machine does not
        // serve; "Access denied" (0x80041003) a refusal.
        SourceCase{"WmicWithoutTheZones",
                   [](RealPowerShell& ps) {
                       ps.on(sensorTool(
                           "wmic", "CurrentTemperature", {},
                           {QStringLiteral("ERROR:"), QStringLiteral("Description = Not supported")},
                           -2147217396));
                   },
                   ""},
        SourceCase{"WmicRefused",
                   [](RealPowerShell& ps) {
                       ps.on(sensorTool(
                           "wmic", "CurrentTemperature", {},
                           {QStringLiteral("ERROR:"), QStringLiteral("Description = Access denied")},
                           -2147217405));
                   },
                   "wmic : code -2147217405 : ERROR: Description = Access denied"},
        SourceCase{"RefusedProbes",
                   [](RealPowerShell& ps) {
                       ps.on(sensorError("Get-CimInstance", "Win32_TemperatureProbe", "Access denied",
                                         "PermissionDenied"));
                   },
                   "sondes de température : Access denied"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sources refused alike are said once, together; the readings of the others still come.
TEST_F(SensorScripts, WhatWasReadComesWithWhatWasRefused) {
    ps->on(
        sensorError("Get-CimInstance", "MSAcpi_ThermalZoneTemperature", "Access denied", "PermissionDenied"));
    sensorDisk(*ps);
    ps->on(
        sensorError("Invoke-CimMethod", "GetStorageReliabilityCounter", "Access denied", "PermissionDenied"));
    ps->answer(QStringLiteral("nvidia-smi"), QStringLiteral("temperature.gpu"),
               {QStringLiteral("NVIDIA GeForce RTX 3070, 57")});
    const TemperatureReadings read = await(BS::_readNativeWindowsTemperatures());
    EXPECT_THAT(lines(read.readings), ElementsAre("NVIDIA GeForce RTX 3070|57|GPU|gpu"));
    ASSERT_TRUE(read.unread.has_value());
    EXPECT_EQ(read.unread->why,
              QStringLiteral("zones thermiques ACPI, compteurs de fiabilité des disques : Access denied"));
    // Something was read: the last resorts are not asked.
    EXPECT_THAT(ps->callsOf(QStringLiteral("wmic")), IsEmpty());
}

// The zones' class refused, the counters' path of this Windows still gives them: read.
TEST_F(SensorScripts, TheCountersReadTheZonesTheClassWasRefused) {
    ps->on(sensorError("Get-CimInstance", "ThermalZoneInformation", "Access denied", "PermissionDenied"));
    cmdlet("Get-Counter", R"(\\Temperature)",
           R"({"CounterSamples":[{"InstanceName":"\\_tz.tz02","CookedValue":313.15}]})");
    const TemperatureReadings read = await(BS::_readNativeWindowsTemperatures());
    EXPECT_THAT(lines(read.readings), ElementsAre("_tz.tz02|40|Processeur|cpu"));
    EXPECT_EQ(read.unread, std::nullopt) << read.unread->why.toStdString();
}

TEST_F(SensorScripts, TheCardsPowerIsUnreadWhenNvidiaSmiFails) {
    ps->on(sensorTool("nvidia-smi", "power.draw", {QStringLiteral("Insufficient Permissions")}, {}, 4));
    const PowerReadings read = await(BS::_readNativeWindowsPower());
    EXPECT_TRUE(read.readings.isEmpty());
    ASSERT_TRUE(read.unread.has_value());
    EXPECT_EQ(read.unread->why, QStringLiteral("nvidia-smi : code 4 : Insufficient Permissions"));
}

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

// A number that does not parse ends the whole script body; what was gathered before is still written,
// and the reading says it did not end.
TEST_F(SensorScripts, ThePowerScriptKeepsTheLinesBeforeAnError) {
    ps->answer(QStringLiteral("nvidia-smi"), QStringLiteral("power.draw"),
               {QStringLiteral("NVIDIA GeForce RTX 3090, 250.50, 350.00, 350.00, 80"),
                QStringLiteral("NVIDIA GeForce RTX 3080, 1.2.3, 320.00, 320.00, 80"),
                QStringLiteral("NVIDIA GeForce RTX 3070, 200.00, 220.00, 220.00, 80")});
    const PowerReadings read = await(BS::_readNativeWindowsPower());
    ASSERT_EQ(read.readings.size(), 1);
    EXPECT_EQ(read.readings[0].label, QStringLiteral("NVIDIA GeForce RTX 3090"));
    // The cards after it were not read: said so, never taken for cards without a sensor.
    ASSERT_TRUE(read.unread.has_value());
    EXPECT_THAT(read.unread->why.toStdString(), ::testing::StartsWith("nvidia-smi : "));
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
