// The module's diagnosis: each step asked only after the one before it, and the sensor count over trees.
#include "app/services/hwinfo_service.h"
#include "tests/support/async.h"
#include "tests/support/fake_process_launcher.h"
#include "tests/support/fake_web_service.h"
#include "tests/support/windows_facilities_override.h"

#include <gtest/gtest.h>

namespace vantrel {

// Read as the values they are when a case fails: gtest's byte dump of the struct showed a padding byte
// as a sensor count (33) where the count was 0.
void PrintTo(const HwinfoDiagnostic& d, std::ostream* os) {
    *os << "HwinfoDiagnostic{running=" << d.running << ", serverReachable=" << d.serverReachable
        << ", tempSensorCount=" << d.tempSensorCount << ", message=\"" << d.message.toStdString() << "\"}";
}

namespace {

using testing::await;
using testing::FakeProcessLauncher;
using testing::FakeWebService;
using Reply = FakeWebService::Reply;
using namespace std::chrono_literals;

// The tree is kept as JSON text so that a case can hold any shape, wrong ones included. The name
// becomes part of the test's name, so it has to be unique in the suite and made of letters, digits
// and underscores.
struct CountCase {
    const char* name;
    const char* tree;
    int count;
    // Found by gtest through argument-dependent lookup, so a failing case is shown by its name and
    // not as the bytes of its pointers.
    friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

// The count is a static function over a parsed tree, so this suite needs neither a server nor a
// process.
class TempSensorCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(TempSensorCount, CountsSensorsThatCarryAValue) {
    // Parsing is asserted before counting: a typing error in a case's JSON would otherwise
    // dereference an empty optional instead of failing with a clear cause.
    const std::optional<Json> tree = parseJson(QByteArray(GetParam().tree));
    ASSERT_TRUE(tree);
    EXPECT_EQ(HwinfoService::_countTempSensors(*tree), GetParam().count);
}

// A node counts when its type is a temperature, in either spelling and in any letter case, and it
// carries a value. In "nested" the 61,0 °C and 55 °C nodes count and the 45 W one does not, which
// gives 2. A bare number is a value; an empty text, a null or a missing key is not. Children are
// followed only through a list of objects, so an object in the list's place, or a list inside the
// list, adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Trees, TempSensorCount,
    ::testing::Values(
        CountCase{"nested",
                  R"({"Text":"Sensor","Children":[{"Text":"PC","Children":[
                      {"Text":"CPU","Children":[{"Type":"Temperature","Value":"61,0 °C"},
                                                {"Type":"Power","Value":"45 W"}]},
                      {"Text":"GPU","Children":[{"Type":"temperature","Value":"55 °C"}]}]}]})",
                  2},
        CountCase{"accented_any_case", R"({"Children":[{"Type":"TEMPÉRATURE","Value":"40"}]})", 1},
        CountCase{"number_value", R"({"Children":[{"Type":"Temperature","Value":41.5}]})", 1},
        CountCase{"all_values_empty",
                  R"({"Children":[{"Type":"Temperature","Value":""},{"Type":"Temperature"},
                                  {"Type":"Temperature","Value":null}]})",
                  0},
        CountCase{"root_counts_too", R"({"Type":"Temperature","Value":"30"})", 1},
        CountCase{"children_not_a_list", R"({"Children":{"Type":"Temperature","Value":"30"}})", 0},
        CountCase{"elements_not_objects", R"({"Children":[1,"x",null,[{"Type":"Temperature","Value":"1"}]]})",
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// A walk that called itself for each level would need 100000 nested calls here. The one sensor
// sits at the very bottom, so a count of 1 also proves that the walk went all the way down and did
// not stop at some depth limit.
TEST(TempSensorCountDepth, ADeepTreeDoesNotExhaustTheStack) {
    Json tree = Json::object();
    Json* node = &tree;
    for (int i = 0; i < 100000; ++i) {
        (*node)["Children"] = Json::array({Json::object()});
        // The pointer is taken from the child already stored in the tree, not from a temporary.
        // Later rounds write only below it, so nothing moves the node it points to.
        node = &(*node)["Children"][0];
    }
    (*node)["Type"] = "Temperature";
    (*node)["Value"] = "50";
    // A count of 0 here would mean that the walk gave up before the last level.
    EXPECT_EQ(HwinfoService::_countTempSensors(tree), 1);
}

// The monitor's process answered by the fake launcher, its server by the fake web service. The
// monitor's own limits: no case here waits for them, and shorter ones ran out under a loaded Wine
// before the fake server answered.
class Diagnosis : public ::testing::Test {
protected:
    // Built anew at each call from the port of the running fake server; the default limits stay in
    // place.
    HwinfoService monitor() const { return HwinfoService(quint16(web.port())); }
    // The process table, read in the process: how many monitors run, or Windows' refusal.
    void SetUp() override {
        // The replacement is static and holds the fixture's address. It reads the table when it is
        // called, so a case can still change the table after this set-up and before the diagnosis.
        HwinfoService::_setProcessLookupForTests([this](const QString& name) {
            looked << name;
            return table;
        });
    }
    // An empty function takes the replacement away. Left in place, it would point to a destroyed
    // fixture when the next test asks for a process.
    void TearDown() override { HwinfoService::_setProcessLookupForTests({}); }
    void processRuns(bool runs) { table = {runs ? 1 : 0, {}}; }

    // A number is an answer, zero included. No number means that Windows refused, and the second
    // member then holds its words.
    platform::ProcessTableCount table{0, {}};
    // The names asked for, in order, so a case can check which program was looked up and how
    // often.
    QStringList looked;

    // Makes the code under test behave as if Windows' tools were present, whatever system runs the
    // tests.
    testing::WindowsFacilitiesOverride windows{true};
    FakeProcessLauncher launcher;
    FakeWebService web{false};
};

TEST_F(Diagnosis, NoProcessStopsThere) {
    processRuns(false);
    const HwinfoDiagnostic d = await(monitor().diagnose());
    // The whole struct is compared, so the two flags, the count and the user's message are fixed
    // together.
    EXPECT_EQ(d,
              (HwinfoDiagnostic{false, false, 0,
                                "Module non lancé. Cliquez sur Démarrer et acceptez la demande Windows (UAC) "
                                "pour activer la lecture des capteurs."}));
    // The server step depends on the process step: with no process, no request may go out.
    EXPECT_TRUE(web.requestsTo("/data.json").empty());
    // The monitor's program, looked up in the process table: no program started for it.
    EXPECT_EQ(looked, QStringList{QStringLiteral("LibreHardwareMonitor")});
    EXPECT_TRUE(launcher.calls().empty());
}

// A process list Windows did not give is no "not started": the diagnosis says the state is unknown.
TEST_F(Diagnosis, AProcessCheckWithoutAnswerSaysSo) {
    // The count is left empty on purpose: a zero here would lead to the "not started" message of
    // the case above.
    table = {std::nullopt, QStringLiteral("CreateToolhelp32Snapshot : Accès refusé.")};
    const HwinfoDiagnostic d = await(monitor().diagnose());
    EXPECT_FALSE(d.good());
    EXPECT_EQ(d.message,
              "État du module inconnu : Windows n'a pas donné la liste de ses processus. Réessayez dans "
              "quelques secondes.");
    // A refusal ends the diagnosis as early as a missing process does, before the server is asked.
    EXPECT_TRUE(web.requestsTo("/data.json").empty());
}

TEST_F(Diagnosis, AProcessWithoutItsServer) {
    processRuns(true);
    // Something does answer on the port, but a status other than 200 still counts as a server that
    // cannot be reached.
    web.on("GET", "/data.json", Reply::text(503, "busy"));
    const HwinfoDiagnostic d = await(monitor().diagnose());
    EXPECT_TRUE(d.running);
    EXPECT_FALSE(d.serverReachable);
    EXPECT_FALSE(d.good());
    EXPECT_EQ(
        d.message,
        "Module en cours mais serveur local non joignable. Patientez quelques secondes puis actualisez.");
}

// The body is valid JSON with status 200, so the server counts as reachable. Its root is a list
// and not an object, which gives a message of its own instead of "no sensor published".
TEST_F(Diagnosis, AnUnreadableTree) {
    processRuns(true);
    web.on("GET", "/data.json", Reply::text(200, "[1,2]", "application/json"));
    const HwinfoDiagnostic d = await(monitor().diagnose());
    EXPECT_EQ(d, (HwinfoDiagnostic{true, true, 0, "Réponse du module illisible."}));
}

TEST_F(Diagnosis, CountsTheTemperatureSensors) {
    processRuns(true);
    // Three temperature nodes, one of them with an empty value: the count is 2, and the same
    // number appears in the message.
    web.on("GET", "/data.json",
           Reply::text(
               200,
               R"({"Children":[{"Type":"Temperature","Value":"61 °C"},{"Type":"Temperature","Value":"40 °C"},
                                       {"Type":"Temperature","Value":""}]})",
               "application/json"));
    const HwinfoDiagnostic d = await(monitor().diagnose());
    EXPECT_EQ(d, (HwinfoDiagnostic{true, true, 2, "2 capteurs de température disponibles."}));
    EXPECT_TRUE(d.good());
}

// A running process and a reachable server are not enough for a good diagnosis: with a count of 0,
// good() stays false.
TEST_F(Diagnosis, ATreeWithoutValuesIsNotGood) {
    processRuns(true);
    web.on("GET", "/data.json",
           Reply::text(200, R"({"Children":[{"Type":"Temperature","Value":""}]})", "application/json"));
    const HwinfoDiagnostic d = await(monitor().diagnose());
    EXPECT_EQ(d, (HwinfoDiagnostic{true, true, 0, "Aucun capteur de température publié pour le moment."}));
    EXPECT_FALSE(d.good());
}

// The table still says that no process runs, and the first ping succeeds all the same: the ping
// asks the server alone. The body is not read as a tree either, since plain text passes. Each
// later reply on the same route replaces the one before.
TEST_F(Diagnosis, ThePingNeedsA200WithinItsLimits) {
    web.on("GET", "/data.json", Reply::text(200, "anything at all"));
    EXPECT_TRUE(await(monitor()._pingServer()));
    web.on("GET", "/data.json", Reply::text(404, "{}"));
    EXPECT_FALSE(await(monitor()._pingServer()));
    // No answer comes at all, so the call can end only through the ping's own limit.
    web.on("GET", "/data.json", Reply::silence());
    EXPECT_FALSE(await(monitor()._pingServer()));
}

// Both list the monitor's processes as the process check does: no such process is none, any other
// error ends the script in Windows' words. A stop is confirmed by its last line.
TEST_F(Diagnosis, StopAndDuplicateScriptsRunAsCommands) {
    launcher.onProgram(QStringLiteral("powershell"), "STOPPED\r\n");
    await(HwinfoService::stopBackground());
    await(HwinfoService::_killDuplicateInstances());
    // Asserted, because the checks below index both calls.
    ASSERT_EQ(launcher.calls().size(), 2u);
    // Both scripts begin with this part. Errors are silenced on screen but collected in $lookup,
    // then sorted by category: ObjectNotFound leaves $found empty, any other category is written
    // to the error stream and ends the script with code 1.
    const QString lookup = QStringLiteral(
        "$found = @(Get-Process -Name 'LibreHardwareMonitor' -ErrorAction SilentlyContinue -ErrorVariable "
        "lookup); $refused = @($lookup | Where-Object { $_.CategoryInfo.Category -ne 'ObjectNotFound' }); "
        "if ($refused.Count -gt 0) { [Console]::Error.WriteLine($refused[0].Exception.Message); exit 1 }; ");
    // With nothing found, the stop is skipped and STOPPED is still printed, so stopping a monitor
    // that does not run counts as a success.
    EXPECT_EQ(launcher.calls()[0].body(),
              lookup +
                  "if ($found.Count -gt 0) { $found | Stop-Process -Force -ErrorAction SilentlyContinue "
                  "-ErrorVariable stopping; if ($stopping) { "
                  "[Console]::Error.WriteLine($stopping[0].Exception.Message); exit 1 } }; 'STOPPED'");
    // Sorted by start time and skipping the first, the script keeps the oldest copy: of three, the
    // two younger ones are stopped. With one copy or none it goes straight to STOPPED.
    EXPECT_EQ(launcher.calls()[1].body(),
              lookup +
                  "$sorted = @($found | Sort-Object StartTime); if ($sorted.Count -gt 1) { $sorted | "
                  "Select-Object -Skip 1 | Stop-Process -Force -ErrorAction SilentlyContinue "
                  "-ErrorVariable stopping; if ($stopping) { "
                  "[Console]::Error.WriteLine($stopping[0].Exception.Message); exit 1 } }; 'STOPPED'");
    for (const auto& call : launcher.calls()) EXPECT_FALSE(call.commandText().isEmpty());
}

// A stop Windows refused, or one that did not confirm, is said; surplus copies left running are only
// logged, the monitor kept having been confirmed first.
TEST_F(Diagnosis, AStopThatWasNotConfirmedRaises) {
    launcher.onProgram(QStringLiteral("powershell"), QByteArray("Access is denied."), 1);
    EXPECT_THROW(await(HwinfoService::stopBackground()), std::runtime_error);
    EXPECT_NO_THROW(await(HwinfoService::_killDuplicateInstances()));
    // Exit code 0 without the STOPPED line is not a confirmation, so the stop still raises.
    launcher.onProgram(QStringLiteral("powershell"), QByteArray(""), 0);
    EXPECT_THROW(await(HwinfoService::stopBackground()), std::runtime_error);
}

// With the Windows tools declared missing, both calls have to return normally without starting
// PowerShell.
TEST(MonitorScriptsElsewhere, StartNothing) {
    testing::WindowsFacilitiesOverride noWindows(false);
    FakeProcessLauncher launcher;
    await(HwinfoService::stopBackground());
    await(HwinfoService::_killDuplicateInstances());
    EXPECT_TRUE(launcher.calls().empty());
}

// Compared byte for byte: order of the keys, indentation and the final line break all count. The
// raw literal opens right before the XML declaration because that declaration must stand at the
// very start of a document.
TEST(MonitorConfiguration, IsTheDocumentTheMonitorReads) {
    const char* golden = R"(<?xml version="1.0" encoding="utf-8"?>
<configuration>
  <appSettings>
    <add key="mainForm.Location.X" value="-30000" />
    <add key="mainForm.Location.Y" value="-30000" />
    <add key="startMinMenuItem" value="true" />
    <add key="minTrayMenuItemEnabled" value="true" />
    <add key="minimizeToTray" value="true" />
    <add key="minimizeOnClose" value="true" />
    <add key="hiddenMenuItem" value="true" />
    <add key="runWebServerMenuItem" value="true" />
    <add key="listenerPort" value="8085" />
    <add key="logSensorsMenuItem" value="false" />
    <add key="autoStartMenuItem" value="false" />
    <add key="readMainboardSensors" value="true" />
    <add key="readCpuSensors" value="true" />
    <add key="readGpuSensors" value="true" />
    <add key="readRamSensors" value="true" />
    <add key="readHddSensors" value="true" />
    <add key="readNetworkSensors" value="true" />
    <add key="readPsuSensors" value="true" />
    <add key="readBatterySensors" value="true" />
  </appSettings>
</configuration>
)";
    EXPECT_EQ(HwinfoService::_lhmConfigText(), QByteArray(golden));
}

}  // namespace
}  // namespace vantrel
