/*
 * Checks the temperature and power sources used on Windows, from the text they print to the
 * summary built from them. The first suites feed recorded output to the parsers alone. The fixture
 * then plays Windows with a fake launcher, a refusing port and temporary folders, and the cases
 * follow one source at a time before combining them. In the combined temperatures the monitor
 * comes first; the native script and the companion are used when it gives nothing. A source that
 * fails costs its own readings, and the reason is kept beside the empty result.
 */
#include "app/platform/windows_facilities.h"
#include "app/services/boost/power_readings.h"
#include "app/services/boost/runner.h"
#include "app/services/boost/temperatures.h"
#include "app/services/hwinfo_service.h"
#include "tests/app/temperatures/sensor_tree_fixture.h"
#include "tests/support/async.h"
#include "tests/support/component_readings.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/refusing_port.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vantrel::BoostService {
namespace {

using ::testing::HasSubstr;
using vantrel::testing::await;
using vantrel::testing::FakeProcessLauncher;
using vantrel::testing::FakeWebService;
using vantrel::testing::output;
using vantrel::testing::power;
using vantrel::testing::temperature;
using namespace std::chrono_literals;

// --- Lines of the native temperature script ---

struct NativeLineCase {
    // Becomes the end of the test's name, so it may hold letters, digits and underscores only.
    const char* name;
    const char* output;
    // Compared as a list, so the order of the readings counts as well as their number.
    QList<ComponentTemperature> expected;
    friend void PrintTo(const NativeLineCase& c, std::ostream* os) { *os << c.name; }
};

// The parser works on plain text, so these cases need no launcher and no Windows.
class NativeTemperatureLines : public ::testing::TestWithParam<NativeLineCase> {};

TEST_P(NativeTemperatureLines, ParseAsDocumented) {
    EXPECT_EQ(_parseNativeTemperatureOutput(QString::fromUtf8(GetParam().output)), GetParam().expected);
}

// A line is source, name, value and category, parted by bars. In "recorded_laptop" two sources
// report the same drive at 38 and 37, and one reading of 38 remains. The range leaves out its
// ends: 0 and 130 are dropped, 129.9 is kept. An empty name or category is replaced by a default,
// while a line with a field missing is dropped.
INSTANTIATE_TEST_SUITE_P(
    Parser, NativeTemperatureLines,
    ::testing::Values(
        NativeLineCase{
            "recorded_laptop",
            "ACPI|CPUZ|45.2|Processeur\r\nSMART|Samsung SSD 980|38|Stockage\r\n"
            "STORAGE|Samsung SSD 980|37|Stockage\r\nPERF|TZ00|27.9|Processeur\r\n",
            {temperature("CPUZ", 45.2, "Processeur"), temperature("Samsung SSD 980", 38, "Stockage"),
             temperature("TZ00", 27.9, "Processeur")}},
        NativeLineCase{"board_zone", "ACPI|TZS0|31|Carte mère", {temperature("TZS0", 31, "Carte mère")}},
        NativeLineCase{"not_a_number", "X|name|abc|GPU", {}}, NativeLineCase{"three_fields", "X|name|55", {}},
        // The script writes a decimal point; a comma is not read.
        NativeLineCase{"decimal_comma", "X|name|45,5|GPU", {}},
        NativeLineCase{
            "empty_fields", "X||55|", {ComponentTemperature{"Capteur inconnu", 55, "Autre", "board", ""}}},
        NativeLineCase{"memory_is_a_board_kind",
                       "X|DIMM|40|RAM",
                       {ComponentTemperature{"DIMM", 40, "RAM", "board", ""}}},
        NativeLineCase{"bounds_excluded",
                       "X|a|0|GPU\nX|b|130|GPU\nX|c|129.9|GPU\nX|d|-4|GPU",
                       {temperature("c", 129.9, "GPU")}},
        NativeLineCase{"blank", "  \r\n ", {}},
        // A source not read is no reading, whatever its why holds.
        NativeLineCase{
            "unread_source", "UNREAD|ACPI|Access denied|42\r\nX|a|45|GPU", {temperature("a", 45, "GPU")}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The sources a script could not read ---

struct UnreadLinesCase {
    const char* name;
    const char* output;
    const char* why;  // none when empty
};

// Reads the same output as the suite above, but for the UNREAD lines, which the reading parser
// skips.
class UnreadSourceLines : public ::testing::TestWithParam<UnreadLinesCase> {};

TEST_P(UnreadSourceLines, NameTheSourcesWithWindowsWords) {
    const std::optional<ReadFailure> unread = _unreadSensorSources(QString::fromUtf8(GetParam().output));
    // Tests for the empty text: such a case expects no failure at all, not a failure without
    // words.
    if (!*GetParam().why) {
        EXPECT_EQ(unread, std::nullopt);
        return;
    }
    // Asserted, because the checks below look into the optional.
    ASSERT_TRUE(unread.has_value());
    EXPECT_EQ(unread->why, QString::fromUtf8(GetParam().why));
    // A source that Windows refused may answer later, so each of these failures has to allow
    // another try.
    EXPECT_TRUE(unread->retryHelps);
}

// Each source is translated into words for the user, and an unknown one keeps its own name.
// Sources with the same reason share one entry, joined by commas; different reasons are parted by
// a semicolon. A final full stop is removed, so "Access denied." and "Access denied" end alike.
// Only the first two bars divide the line: "UNREAD|WMIC|a|b" keeps "a|b" as the reason.
INSTANTIATE_TEST_SUITE_P(
    Parser, UnreadSourceLines,
    ::testing::Values(
        UnreadLinesCase{"none", "ACPI|CPUZ|45.2|Processeur\r\n", ""},
        UnreadLinesCase{"one", "UNREAD|ACPI|Access denied.\r\n", "zones thermiques ACPI : Access denied"},
        // The two ways to the reliability counters refused alike are one source, said once.
        UnreadLinesCase{
            "alike",
            "UNREAD|ACPI|Access denied\r\nUNREAD|SMART|Access denied\r\nUNREAD|STORAGE|Access denied",
            "zones thermiques ACPI, compteurs de fiabilité des disques : Access denied"},
        UnreadLinesCase{"apart", "UNREAD|NVIDIA|code 5 : Access is denied.\nUNREAD|PROBE|Not permitted",
                        "nvidia-smi : code 5 : Access is denied ; sondes de température : Not permitted"},
        UnreadLinesCase{"unknown_source_without_words", "UNREAD|OTHER|",
                        "OTHER : refusé sans message de Windows"},
        UnreadLinesCase{"words_with_a_bar", "UNREAD|WMIC|a|b", "wmic : a|b"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The companion's output ---

struct ProbeCase {
    const char* name;
    const char* output;
    // An empty list stands for output that is accepted but holds no usable reading, unlike text
    // that is not JSON, which raises.
    QList<ComponentTemperature> expected;
    friend void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }
};

class ProbeOutput : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeOutput, ParsesAsDocumented) {
    EXPECT_EQ(_parseTemperatureProbeOutput(QString::fromUtf8(GetParam().output)), GetParam().expected);
}

// A decimal comma is accepted here, unlike in the native script: "52,5" gives 52.5. The range
// depends on the category, so 14 is refused for a disk and 130 for a processor. In "deduplicated"
// the names differ in case and "cpu" means the same as "Processeur", so 40 and 44 become one
// reading of 44 under the name "CPU".
INSTANTIATE_TEST_SUITE_P(
    Parser, ProbeOutput,
    ::testing::Values(
        ProbeCase{"text_with_comma",
                  R"({"readings":[{"name":"CPU Package","category":"cpu","température":"52,5"}]})",
                  {temperature("CPU Package", 52.5, "Processeur")}},
        ProbeCase{
            "number_and_other_keys",
            R"({"version":2,"readings":[{"name":" GPU Core ","category":"GPU","température":61,"unit":"C"}]})",
            {temperature("GPU Core", 61, "GPU")}},
        ProbeCase{
            "excluded_word", R"({"readings":[{"name":"Core Max","category":"cpu","température":52}]})", {}},
        ProbeCase{"distance_to_tjmax",
                  R"({"readings":[{"name":"Distance to TjMax","category":"cpu","température":40}]})",
                  {}},
        ProbeCase{"out_of_range",
                  R"({"readings":[{"name":"CPU Package","category":"cpu","température":130}]})",
                  {}},
        ProbeCase{"storage_range", R"({"readings":[{"name":"SSD","category":"disk","température":14}]})", {}},
        ProbeCase{"missing_name_and_category",
                  R"({"readings":[{"température":40}]})",
                  {ComponentTemperature{"Capteur", 40, "Autre", "board", ""}}},
        ProbeCase{"value_of_another_type",
                  R"({"readings":[{"name":"A","category":"cpu","température":{"v":40}},"x",
                                  {"name":"B","category":"cpu","température":"hot"}]})",
                  {}},
        ProbeCase{"root_is_a_list", R"([{"name":"A","category":"cpu","température":40}])", {}},
        ProbeCase{"readings_not_a_list", R"({"readings":{"name":"A"}})", {}},
        ProbeCase{
            "deduplicated",
            R"({"readings":[{"name":"cpu","category":"cpu","température":40},{"name":"CPU","category":"Processeur","température":44}]})",
            {temperature("CPU", 44, "Processeur")}},
        ProbeCase{"empty", "  ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// JSON of the wrong shape gives an empty list, but text that is not JSON raises. The caller needs
// the difference to tell a companion without sensors from one that did not speak its format.
TEST(ProbeOutputErrors, TextThatIsNotJsonRaises) {
    EXPECT_THROW(_parseTemperatureProbeOutput(QStringLiteral("Sensor host 1.0 ready")), std::runtime_error);
}

// --- The Windows side through the fake launcher ---

class WindowsSources : public ::testing::Test {
protected:
    // Moves the process into an empty temporary folder, so that a lookup relative to the working
    // folder could only find what a case has put there.
    void SetUp() override {
        platform::overrideWindowsFacilitiesForTests(true);
        ASSERT_TRUE(programFolder.isValid());
        ASSERT_TRUE(workingFolder.isValid());
        // Saved before the change, because the current folder belongs to the whole process and
        // later tests rely on it.
        previousWorkingFolder = QDir::currentPath();
        QDir::setCurrent(workingFolder.path());
    }
    // The working folder is restored before the members are destroyed: Windows does not delete a
    // folder that is still some process's current one.
    void TearDown() override {
        QDir::setCurrent(previousWorkingFolder);
        platform::overrideWindowsFacilitiesForTests(std::nullopt);
    }

    // An empty file is enough, since the lookup needs a file to exist and the launcher answers in
    // place of the program.
    static void touch(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Written with the system's own separators, because the result is compared as text with the
    // path the code builds and is the key the launcher answers to.
    QString companionBesideTheProgram() const {
        return QDir::toNativeSeparators(
            programFolder.filePath(QStringLiteral("sensor_host/VantrelSensorHost.exe")));
    }
    // The monitor refuses: nothing answers on its port.
    HwinfoService silentMonitor() const { return HwinfoService(nobody.port(), {300ms, 300ms, 300ms, 300ms}); }

    FakeProcessLauncher launcher;
    // Holds a port that refuses connections, so the monitor fails at once instead of running into
    // its limits.
    const testing::RefusingPort nobody;
    QTemporaryDir programFolder;
    QTemporaryDir workingFolder;
    QString previousWorkingFolder;
};

TEST_F(WindowsSources, TheTemperatureScriptRunsDirectlyAndItsLinesAreRead) {
    // The launcher recognises the script by a piece of its text, so the answer is tied to the
    // script that asks for thermal zones.
    launcher.onScript(QStringLiteral("MSAcpi_ThermalZoneTemperature"),
                      "ACPI|CPUZ|45.2|Processeur\r\nNVIDIA|NVIDIA GeForce RTX 3070|57|GPU\r\n");
    const QList<ComponentTemperature> readings = await(_readTemperaturesFromNativeWindows());
    EXPECT_EQ(readings, (QList{temperature("CPUZ", 45.2, "Processeur"),
                               temperature("NVIDIA GeForce RTX 3070", 57, "GPU")}));

    ASSERT_EQ(launcher.calls().size(), 1u);
    // The script travels encoded on the command line, which spares it PowerShell's quoting rules;
    // script() gives it back as readable text.
    EXPECT_TRUE(launcher.calls()[0].arguments.contains(QStringLiteral("-EncodedCommand")));
    const std::string script = launcher.calls()[0].script().toStdString();
    // The shared runner's prefix, then every source of the script in its order.
    EXPECT_THAT(script, HasSubstr("$ErrorActionPreference = 'SilentlyContinue'"));
    // Each search starts where the last one ended its find. A source that is missing, or that
    // stands earlier than its place in the list, is therefore not found and fails the case.
    std::size_t at = 0;
    for (const char* source :
         {"root\\WMI' -ClassName MSAcpi_ThermalZoneTemperature", "Get-PhysicalDisk", "MSFT_PhysicalDisk",
          "GetStorageReliabilityCounter", "Get-StorageReliabilityCounter", "MSStorageDriver_ATAPISmartData",
          "Win32_PerfFormattedData_Counters_ThermalZoneInformation",
          "'\\Thermal Zone Information(*)\\Temperature'", "'\\Thermal Zone Information(*)\\Température'",
          "'--query-gpu=name,temperature.gpu'", "'--format=csv,noheader,nounits'", "rocm-smi",
          "'Temp.{1,2}rature.*?:\\s*([\\d\\.]+)'",
          "'/namespace:\\\\root\\wmi', 'PATH', 'MSAcpi_ThermalZoneTemperature', 'get', 'CurrentTemperature'",
          "Win32_TemperatureProbe"}) {
        const std::size_t found = script.find(source, at);
        // Stops at the first source out of place and names it; going on with npos as the start
        // would make the rest fail without meaning.
        ASSERT_NE(found, std::string::npos) << source;
        at = found;
    }
    // The two last-resort steps run only when nothing was collected before them.
    EXPECT_THAT(script, HasSubstr("if ($lines.Count -eq 0) {\n  try {\n    $wmic = Get-Command 'wmic'"));
}

// A fifth field, EST, marks a line as an estimate and sets the reading's flag; a line with four
// fields counts as measured.
TEST_F(WindowsSources, ThePowerScriptMarksItsEstimates) {
    launcher.onScript(
        QStringLiteral("power.draw"),
        "NVIDIA|NVIDIA GeForce RTX 3060|91.7|GPU|EST\r\nNVIDIA|NVIDIA GeForce RTX 3090|250.5|GPU\r\n");
    const QList<ComponentPowerReading> readings = await(_readPowerFromNativeWindows());
    EXPECT_EQ(readings, (QList{power("NVIDIA GeForce RTX 3060", 91.7, "GPU", "NVIDIA GeForce RTX 3060", true),
                               power("NVIDIA GeForce RTX 3090", 250.5, "GPU", "NVIDIA GeForce RTX 3090")}));

    ASSERT_EQ(launcher.calls().size(), 1u);
    const std::string script = launcher.calls()[0].script().toStdString();
    EXPECT_THAT(script,
                HasSubstr("'--query-gpu=name,power.draw,power.limit,enforced.power.limit,utilization.gpu', "
                          "'--format=csv,noheader,nounits'"));
    EXPECT_THAT(script, HasSubstr("NVIDIA Corporation\\NVSMI\\nvidia-smi.exe"));
    // The estimate rises with the load from 8 % of the limit to the full limit, and never falls
    // below 5 W. For a limit of 200, a load of 0 gives 16 and a load of 1 gives 200; for a limit
    // of 50, a load of 0 would give 4 and is raised to 5.
    EXPECT_THAT(script, HasSubstr("[math]::Max(5.0, $limit * (0.08 + 0.92 * [math]::Pow($load, 1.1)))"));
    EXPECT_THAT(script, HasSubstr("$lines.Add(\"NVIDIA|$name|$value|GPU|EST\")"));
    EXPECT_THAT(script, HasSubstr("'{0:F1}'"));
}

// At this level a failed start is an empty list and not an exception; the reason reaches the
// caller through readAllTemperatures.
TEST_F(WindowsSources, APowerShellThatCannotStartGivesNothing) {
    launcher.failToStart(QStringLiteral("powershell"));
    EXPECT_TRUE(await(_readTemperaturesFromNativeWindows()).isEmpty());
    EXPECT_TRUE(await(_readPowerFromNativeWindows()).isEmpty());
}

// The refresh asks this every second: the process table, read in the process, never a program.
TEST_F(WindowsSources, TheMonitorsProcessIsLookedUpInTheProcessTable) {
    platform::ProcessTableCount table{1, {}};
    // Holds the local table by reference, so each assignment below changes the next answer. For
    // the same reason it has to be removed before the function ends.
    HwinfoService::_setProcessLookupForTests([&table](const QString& name) {
        EXPECT_EQ(name, QStringLiteral("LibreHardwareMonitor"));
        return table;
    });
    EXPECT_TRUE(await(HwinfoService::isRunning()));
    // Two ways to ask the same thing: checkRunning can say "unknown" with an empty optional, while
    // isRunning returns a plain bool and has to raise instead.
    EXPECT_EQ(await(HwinfoService::checkRunning()), std::optional<bool>(true));
    table = {0, {}};
    EXPECT_FALSE(await(HwinfoService::isRunning()));
    // A table Windows refused is no answer, which is not "not running", and says Windows' words.
    table = {std::nullopt, QStringLiteral("CreateToolhelp32Snapshot : Accès refusé.")};
    EXPECT_EQ(await(HwinfoService::checkRunning()), std::nullopt);
    // Written out rather than with EXPECT_THROW, because the text of the exception is checked as
    // well.
    try {
        await(HwinfoService::isRunning());
        // Reached only if nothing was raised; without it the case would pass in silence.
        ADD_FAILURE() << "a refused process table read as an answer";
    } catch (const BoostService::ReadingUnavailable& e) {
        // Windows' words are set inside brackets without their final full stop.
        EXPECT_EQ(
            QString::fromUtf8(e.what()),
            QStringLiteral("Windows n'a pas donné la liste de ses processus (CreateToolhelp32Snapshot : "
                           "Accès refusé)"));
    }
    EXPECT_TRUE(launcher.calls().empty());
    HwinfoService::_setProcessLookupForTests({});
}

TEST_F(WindowsSources, TheCompanionBesideTheProgramIsRunAndRead) {
    touch(companionBesideTheProgram());
    // There is one candidate, the path beside the program; no other folder is offered.
    EXPECT_EQ(_embeddedSensorLibCandidates(programFolder.path()), QStringList{companionBesideTheProgram()});
    launcher.onProgram(companionBesideTheProgram(),
                       R"({"readings":[{"name":"CPU Package","category":"cpu","température":"52,5"}]})");
    EXPECT_EQ(await(_readTemperaturesFromProbeTool(programFolder.path())),
              QList{temperature("CPU Package", 52.5, "Processeur")});
    ASSERT_EQ(launcher.calls().size(), 1u);
    // The companion is started without arguments; what it prints is all that is read from it.
    EXPECT_TRUE(launcher.calls()[0].arguments.isEmpty());
}

// Two decoys lie below the working folder, one in the installed layout and one in the build
// layout, and the program folder stays empty. The lookup must give none, so that the current
// folder cannot decide which program is started.
TEST_F(WindowsSources, TheCompanionIsNeverStartedFromTheWorkingFolder) {
    touch(workingFolder.filePath(QStringLiteral("sensor_host/VantrelSensorHost.exe")));
    touch(workingFolder.filePath(
        QStringLiteral("tools/VantrelSensorHost/bin/Release/net8.0/win-x64/publish/VantrelSensorHost.exe")));
    EXPECT_EQ(await(_findTemperatureProbeExePath(programFolder.path())), std::nullopt);
    EXPECT_TRUE(await(_readTemperaturesFromProbeTool(programFolder.path())).isEmpty());
    EXPECT_TRUE(launcher.calls().empty());
}

TEST_F(WindowsSources, ACompanionThatFailsOrTalksPlainTextGivesNothing) {
    touch(companionBesideTheProgram());
    // The output is a valid reading, but the exit code of 1 alone is enough to drop it.
    launcher.onProgram(companionBesideTheProgram(),
                       R"({"readings":[{"name":"CPU","category":"cpu","température":50}]})", 1);
    EXPECT_TRUE(await(_readTemperaturesFromProbeTool(programFolder.path())).isEmpty());
    // The parser raises on this text, and the reader turns that into an empty list, so a companion
    // that talks plain text does not stop the other sources.
    launcher.onProgram(companionBesideTheProgram(), "Sensor host ready\r\n");
    EXPECT_TRUE(await(_readTemperaturesFromProbeTool(programFolder.path())).isEmpty());
    launcher.failToStart(companionBesideTheProgram());
    EXPECT_TRUE(await(_readTemperaturesFromProbeTool(programFolder.path())).isEmpty());
}

// --- The combined readings ---

TEST_F(WindowsSources, MonitorReadingsMeanNoScriptAndNoCompanion) {
    // The companion is there and could run, so its absence from the calls shows that it was passed
    // over and not that it was missing.
    touch(companionBesideTheProgram());
    FakeWebService monitor(false);
    monitor.on("GET", "/data.json",
               FakeWebService::Reply::text(200, testing::kDesktopSensorTree, "application/json"));
    SensorSources sources;
    sources.monitor = HwinfoService(quint16(monitor.port()));
    sources.programFolder = programFolder.path();

    const QList<ComponentTemperature> summary = await(getAllTemperatures(sources));
    EXPECT_EQ(
        summary,
        (QList{ComponentTemperature{"Carte mère", 33, "Carte mère", "board", "ASUS ROG STRIX B550-F GAMING"},
               ComponentTemperature{"CPU", 45.5, "Processeur", "cpu", "AMD Ryzen 7 5800X"},
               ComponentTemperature{"GPU", 60, "GPU", "gpu", "NVIDIA GeForce  RTX 3080"},
               ComponentTemperature{"DISK", 38, "Stockage", "disk", "Samsung SSD 980 PRO 1TB"}}));
    EXPECT_TRUE(launcher.calls().empty());
    // The tree found by the first request is used as it is: when it gives readings, the monitor is
    // not asked again.
    EXPECT_EQ(monitor.requestsTo("/data.json").size(), 1u);
}

TEST_F(WindowsSources, WithoutTheMonitorTheNativeLinesAreSummarised) {
    FakeWebService monitor(false);
    monitor.on("GET", "/data.json", FakeWebService::Reply::text(404, "Not found"));
    launcher.onScript(QStringLiteral("MSAcpi_ThermalZoneTemperature"),
                      "ACPI|CPUZ|45.2|Processeur\r\nSMART|Samsung SSD 980|38|Stockage\r\n");
    SensorSources sources;
    sources.monitor = HwinfoService(quint16(monitor.port()));
    sources.programFolder = programFolder.path();  // no companion there

    // The processor's device is empty because a thermal zone names no component, while the disk
    // keeps its model.
    EXPECT_EQ(await(getAllTemperatures(sources)),
              (QList{ComponentTemperature{"CPU", 45.2, "Processeur", "cpu", ""},
                     ComponentTemperature{"DISK", 38, "Stockage", "disk", "Samsung SSD 980"}}));
    // Asked first alone, then once more beside the native script.
    EXPECT_EQ(monitor.requestsTo("/data.json").size(), 2u);
}

TEST_F(WindowsSources, ASourcePastItsLimitCostsOnlyItsOwnReadings) {
    // Only calls that carry a script hang. The companion is started without one, so it still
    // answers.
    launcher.hangUntilTimeout([](const FakeProcessLauncher::Call& call) { return !call.script().isEmpty(); });
    touch(companionBesideTheProgram());
    launcher.onProgram(companionBesideTheProgram(),
                       R"({"readings":[{"name":"GPU Core","category":"GPU","température":61}]})");
    SensorSources sources;
    sources.monitor = silentMonitor();
    sources.programFolder = programFolder.path();
    // Short, so that the hanging script is given up quickly; the companion's reading must still
    // come through afterwards.
    sources.nativeLimit = 200ms;

    EXPECT_EQ(await(getAllTemperatures(sources)), QList{(ComponentTemperature{"GPU", 61, "GPU", "gpu", ""})});
}

// An empty reading is "no sensor" only when the native reading ran; otherwise it carries why it did not.
struct UnreadCase {
    const char* name;
    // Prepares the launcher for one kind of failure; it runs at the start of the test, on that
    // test's own launcher.
    std::function<void(FakeProcessLauncher&)> windows;
    // None means that the native reading ran and found no sensor, which is not a failure.
    std::optional<ReadFailure> unread;
};

// The fixture is already a gtest Test, so the parameter comes from the interface alone.
class NativeReadingCauses : public WindowsSources, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(NativeReadingCauses, SayWhyNothingWasRead) {
    GetParam().windows(launcher);
    SensorSources sources;
    sources.monitor = silentMonitor();
    sources.programFolder = programFolder.path();  // no companion there
    sources.nativeLimit = 300ms;
    // Returns the cause together with the readings, where getAllTemperatures gives only the
    // summary.
    const TemperatureReadings read = await(readAllTemperatures(sources));
    EXPECT_TRUE(read.readings.isEmpty());
    EXPECT_EQ(read.unread, GetParam().unread);
}

// The flag tells whether another try makes sense. A missing PowerShell, or one that ends without
// running the script, will not change by itself and gives false; an answer that came too late may
// come in time next time and gives true.
INSTANTIATE_TEST_SUITE_P(
    Windows, NativeReadingCauses,
    ::testing::Values(
        UnreadCase{"RanWithoutSensors", [](FakeProcessLauncher&) {}, std::nullopt},
        UnreadCase{"PowerShellRanNothing", [](FakeProcessLauncher& l) { l.setPowerShellRunsNothing(true); },
                   ReadFailure{QStringLiteral("PowerShell s'est terminé sans exécuter le script."), false}},
        UnreadCase{
            "PowerShellMissing", [](FakeProcessLauncher& l) { l.failToStart(QStringLiteral("powershell")); },
            ReadFailure{QStringLiteral("PowerShell n'a pas pu être lancé (le programme est introuvable)"),
                        false}},
        UnreadCase{"NoAnswerInTime",
                   [](FakeProcessLauncher& l) {
                       // Matches the calls that carry a script, and the 300 ms native limit set in
                       // the test ends the wait.
                       l.hangUntilTimeout(
                           [](const FakeProcessLauncher::Call& c) { return !c.script().isEmpty(); });
                   },
                   ReadFailure{QStringLiteral("la lecture n'a pas répondu à temps"), true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsSources, PowerMergesTheMonitorAndTheScriptMeasuredFirst) {
    FakeWebService monitor(false);
    monitor.on("GET", "/data.json",
               FakeWebService::Reply::text(200, testing::kDesktopSensorTree, "application/json"));
    // nvidia-smi names the card the monitor measured: its estimate gives way to the measurement.
    launcher.onScript(QStringLiteral("power.draw"), "NVIDIA|NVIDIA GeForce RTX 3080|300.0|GPU|EST\r\n");
    SensorSources sources;
    sources.monitor = HwinfoService(quint16(monitor.port()));

    // The estimate of 300.0 is higher than the measured 250.5 and still does not win. The two
    // sources also write the card's name differently, with two spaces and with one.
    EXPECT_EQ(await(getComponentPowerReadings(sources)),
              (QList{ComponentPowerReading{"CPU", 88.4, "Processeur", "cpu", "AMD Ryzen 7 5800X", false},
                     ComponentPowerReading{"GPU", 250.5, "GPU", "gpu", "NVIDIA GeForce  RTX 3080", false}}));
}

// With no measurement beside it, the estimate is kept and its flag goes on into the summary, so
// the value is not shown as measured.
TEST_F(WindowsSources, AnEstimateAloneIsSummarisedAsOne) {
    launcher.onScript(QStringLiteral("power.draw"), "NVIDIA|NVIDIA GeForce RTX 3060|91.7|GPU|EST\r\n");
    SensorSources sources;
    sources.monitor = silentMonitor();
    EXPECT_EQ(await(getComponentPowerReadings(sources)),
              QList{(ComponentPowerReading{"GPU", 91.7, "GPU", "gpu", "NVIDIA GeForce RTX 3060", true})});
}

// --- Where Windows' tools are missing ---

TEST(SourcesWithoutWindows, NothingIsStartedAndTheProcessCheckIsFalse) {
    // This test has no fixture, so it sets the override itself and has to undo it at the end.
    platform::overrideWindowsFacilitiesForTests(false);
    FakeProcessLauncher launcher;
    QTemporaryDir programFolder;
    QDir().mkpath(programFolder.filePath(QStringLiteral("sensor_host")));
    QFile companion(programFolder.filePath(QStringLiteral("sensor_host/VantrelSensorHost.exe")));
    // The companion is really there, in the right place: finding none can only come from the
    // missing Windows tools.
    ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
    companion.close();

    // No process lookup is installed here. Without Windows' tools the answer is a plain false, not
    // the exception raised for a refused table.
    EXPECT_FALSE(await(HwinfoService::isRunning()));
    EXPECT_EQ(await(_findTemperatureProbeExePath(programFolder.path())), std::nullopt);
    EXPECT_TRUE(launcher.calls().empty());
    platform::overrideWindowsFacilitiesForTests(std::nullopt);
}

}  // namespace
}  // namespace vantrel::BoostService
