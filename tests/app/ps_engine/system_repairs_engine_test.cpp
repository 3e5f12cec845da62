// The services, startup switches, network resets, firewall, drives, restore point and Windows.old run
// for real under PowerShell 7, each with a refusal at every step that decides its outcome.
#include "app/models/startup_entry.h"
#include "app/services/boost/cleaners.h"
#include "app/services/boost/junk_places.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/network_repair.h"
#include "app/services/boost/restore_point.h"
#include "app/services/boost/script_values.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/upkeep.h"
#include "app/services/boost/windows_services.h"
#include "app/services/startup_service.h"
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/unit_text.h"

#include <gmock/gmock.h>

#include <functional>

namespace vantrel::testing {
namespace {

namespace BS = BoostService;
using ::testing::HasSubstr;

// --- Windows services: the reading ---

class ServiceStates : public EngineTest {};

// The two cases without a state must stay apart. WSearch gets an error in place of output and has
// to come back as Unread, while Fax, for which nothing is found, counts as NotRunning. Merging
// them would turn a refused query into a false "stopped".
TEST_F(ServiceStates, ARefusedQueryIsUnreadAndAMissingServiceIsNotRunning) {
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("SysMain"),
           QStringLiteral(R"({"Name":"SysMain","Status":"Running","StartType":"Automatic"})"));
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("Spooler"),
           QStringLiteral(R"({"Name":"Spooler","Status":"Stopped","StartType":"Manual"})"));
    // Empty output with an error text as the last argument makes this a refused query, unlike the
    // two above, which hand back JSON.
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("WSearch"), {},
           QStringLiteral("Cannot open WSearch service on computer '.'."));
    // Fax has no rule: Windows finds no such service.
    const QHash<QString, BS::ServiceState> states =
        await(BS::getServicesRunning({QStringLiteral("SysMain"), QStringLiteral("Spooler"),
                                      QStringLiteral("WSearch"), QStringLiteral("Fax")}));
    EXPECT_EQ(states.value(QStringLiteral("SysMain")), BS::ServiceState::Running);
    EXPECT_EQ(states.value(QStringLiteral("Spooler")), BS::ServiceState::NotRunning);
    EXPECT_EQ(states.value(QStringLiteral("WSearch")), BS::ServiceState::Unread);
    EXPECT_EQ(states.value(QStringLiteral("Fax")), BS::ServiceState::NotRunning);
}

// With a single service there is no hash to hold an Unread state, so the refusal travels as a
// ReadingUnavailable exception whose why() must still carry Windows' own words, accents included.
TEST_F(ServiceStates, OneRefusedServiceReadsAsUnknownWithWindowsReason) {
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("WSearch"), {}, QStringLiteral("Accès refusé"));
    try {
        await(BS::isServiceRunning(QStringLiteral("WSearch")));
        // Reached only when nothing was thrown; without this line a reading that quietly returned
        // a state would pass the test.
        ADD_FAILURE() << "a refused query read as a state";
    } catch (const BS::ReadingUnavailable& e) {
        EXPECT_THAT(e.why().toStdString(), HasSubstr("Accès refusé"));
    }
}

// --- Windows services: stop and start, a refusal at each step ---

struct ServiceStep {
    // Becomes the last part of the test's name, so googletest needs it to be unique within the
    // suite and made of letters, digits and underscores only.
    const char* name;
    // The direction handed to changeService: true asks for a start, false for a stop.
    bool start;
    const char* refusedCmdlet;  // nullptr: none refused
    const char* after;          // the service as Get-Service reads it afterwards
    // The administrator prompt is refused. This also decides mayHaveChanged: a failed change may
    // have left traces unless it was declined.
    bool declined;
    bool done;
    // Compared only when done is false, so the successful rows leave it empty.
    const char* why;  // in the reason the user is shown
};

// Googletest finds PrintTo through the namespace of the parameter type, so it must stay beside the
// struct. Without it a failing case would be printed as a dump of the struct's bytes instead of
// its name.
void PrintTo(const ServiceStep& c, std::ostream* os) {
    *os << c.name;
}

// Enabled is the text "True" here, not a JSON boolean. The hardening bundle and the firewall tests
// both use this list as the read-back of a firewall that is fully on.
const char* const kThreeOnProfiles =
    R"([{"Name":"Domain","Enabled":"True"},{"Name":"Private","Enabled":"True"},{"Name":"Public","Enabled":"True"}])";
// These read-backs pair a status with a start type because a change is judged on both.
// kRunningManual has the right status for a start but the wrong start type, and that alone must
// make the start count as not done.
const char* const kStoppedDisabled = R"({"Name":"SysMain","Status":"Stopped","StartType":"Disabled"})";
const char* const kRunningAutomatic = R"({"Name":"SysMain","Status":"Running","StartType":"Automatic"})";
const char* const kRunningManual = R"({"Name":"SysMain","Status":"Running","StartType":"Manual"})";

class ServiceChanges : public EngineTest, public ::testing::WithParamInterface<ServiceStep> {};

// The Get-Service answer is fixed before the change and does not follow it, so it serves for any
// lookup and for the read-back alike. StopRefused relies on this: the service already reads as
// stopped and disabled, yet the refusal of Stop-Service must still surface.
TEST_P(ServiceChanges, AreDoneOnlyWhenWindowsShowsTheNewState) {
    const ServiceStep& c = GetParam();
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("SysMain"), QString::fromUtf8(c.after));
    // Registered after the answer above on purpose. In StopLookupRefused both rules match
    // Get-Service for SysMain, and the row holds only if the later refusal wins.
    if (c.refusedCmdlet)
        ps->cmdletFails(QString::fromUtf8(c.refusedCmdlet), QStringLiteral("SysMain"),
                        QStringLiteral("Service 'SysMain' cannot be configured: access denied."));
    if (c.declined) ps->declineElevation();
    const BS::ServiceChange change = await(BS::changeService(QStringLiteral("SysMain"), c.start));
    EXPECT_EQ(change.done, c.done) << change.error.toStdString();
    // A script that stopped at one of its steps may have done the steps before; a refused prompt did none.
    EXPECT_EQ(change.mayHaveChanged, !c.done && !c.declined);
    // A finished change must leave no error text behind; an unfinished one must explain itself
    // with the row's fragment, either Windows' message or the program's own French wording.
    if (c.done) {
        EXPECT_TRUE(change.error.isEmpty());
    } else {
        EXPECT_THAT(change.error.toStdString(), HasSubstr(c.why));
    }
}

// Each row reads: name, start, refused cmdlet, read-back, declined, done, reason. For example
// StopNotShownAfterwards refuses nothing, but the service still reads as Running and Automatic, so
// the stop is not done and the reason says it was not confirmed.
INSTANTIATE_TEST_SUITE_P(
    Steps, ServiceChanges,
    ::testing::Values(
        ServiceStep{"StopDone", false, nullptr, kStoppedDisabled, false, true, ""},
        ServiceStep{"StopRefused", false, "Stop-Service", kStoppedDisabled, false, false, "access denied"},
        ServiceStep{"DisableRefused", false, "Set-Service", kStoppedDisabled, false, false, "access denied"},
        ServiceStep{"StopNotShownAfterwards", false, nullptr, kRunningAutomatic, false, false,
                    "pas confirmé l'arrêt"},
        ServiceStep{"StopDeclined", false, nullptr, kStoppedDisabled, true, false, "autorisation"},
        ServiceStep{"StartDone", true, nullptr, kRunningAutomatic, false, true, ""},
        ServiceStep{"AutomaticRefused", true, "Set-Service", kRunningAutomatic, false, false,
                    "access denied"},
        ServiceStep{"StartRefused", true, "Start-Service", kRunningAutomatic, false, false, "access denied"},
        ServiceStep{"StartTypeNotShownAfterwards", true, nullptr, kRunningManual, false, false,
                    "pas confirmé le démarrage"},
        // The lookup before the stop: a refused query is not "no such service".
        ServiceStep{"StopLookupRefused", false, "Get-Service", kStoppedDisabled, false, false,
                    "access denied"},
        ServiceStep{"StartDeclined", true, nullptr, kRunningAutomatic, true, false, "autorisation"}),
    [](const auto& info) { return std::string(info.param.name); });

// A service Windows does not have is already stopped: nothing to refuse, nothing run.
TEST_F(ServiceChanges, StoppingAServiceThatIsNotInstalledIsDone) {
    // No Get-Service rule exists for this name, which makes it a service Windows does not have.
    // The second check matters as much as the result: success must come without any call to
    // Stop-Service.
    EXPECT_TRUE(await(BS::stopService(QStringLiteral("RetailDemo"))));
    EXPECT_TRUE(ps->callsOf(QStringLiteral("Stop-Service")).isEmpty());
}

// --- The upkeep bundles: each service stopped in turn, each action named by what Windows did ---

struct BundleCase {
    const char* name;
    // Applied after the shared answers of the test body, so a row can override one of them with a
    // refusal.
    std::function<void(RealPowerShell&)> refuse;
    // Holds the bundle's function without calling it; the task is created inside the test, once
    // the answers and the refusal are in place.
    std::function<QCoro::Task<BS::UpkeepActions>()> run;
    // The complete list of expected failures, compared exactly. An entry is the action's label,
    // followed by " : " and the reason when there is one.
    QStringList failed;
};

void PrintTo(const BundleCase& c, std::ostream* os) {
    *os << c.name;
}

class UpkeepBundles : public EngineTest, public ::testing::WithParamInterface<BundleCase> {};

// One action refused among several: it alone is named as failed, with Windows' words, the others are done.
TEST_P(UpkeepBundles, NameTheActionWindowsRefused) {
    const BundleCase& c = GetParam();
    // Every service reads as stopped and disabled, so each stop is confirmed unless the row
    // refuses it. The pattern is anchored at the start and ends with a space, so a rule answers
    // for its exact name and not for a longer one that begins the same way.
    for (const char* name : {"DiagTrack", "dmwappushservice", "lfsvc", "WerSvc", "RemoteRegistry"})
        cmdlet(QStringLiteral("Get-Service"),
               QStringLiteral("^-Name ") + QString::fromLatin1(name) + QStringLiteral(" "),
               QStringLiteral(R"({"Name":"%1","Status":"Stopped","StartType":"Disabled"})")
                   .arg(QString::fromLatin1(name)));
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {}, QString::fromUtf8(kThreeOnProfiles));
    ps->addKey(QStringLiteral("HKCU\\Software\\Microsoft\\Clipboard"));
    // Must come after the answers above and before the run, so that the bundle meets the refusal.
    c.refuse(*ps);
    const BS::UpkeepActions actions = await(c.run());
    EXPECT_EQ(actions.failed, c.failed) << actions.failed.join(QStringLiteral(" | ")).toStdString();
    // One refusal must not sink the bundle: the other actions still have to be reported as done.
    EXPECT_FALSE(actions.done.isEmpty());
    // The text before the first " : " is the label. "Télémétrie Push (dmwappushservice) : Accès
    // refusé." gives "Télémétrie Push (dmwappushservice)", and "Pare-feu Windows", which has no
    // separator, is kept whole. That label must not appear among the done actions as well.
    for (const QString& failed : c.failed)
        EXPECT_FALSE(actions.done.contains(failed.section(QStringLiteral(" : "), 0, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, UpkeepBundles,
    ::testing::Values(
        BundleCase{"PrivacySecondServiceRefused",
                   [](RealPowerShell& ps) {
                       // The pattern limits the refusal to one service, so the stops of the others
                       // go through and only this action may be listed as failed.
                       ps.cmdletFails(QStringLiteral("Stop-Service"), QStringLiteral("dmwappushservice"),
                                      QStringLiteral("Accès refusé."));
                   },
                   &BS::applyPrivacyMaintenance,
                   {QStringLiteral("Télémétrie Push (dmwappushservice) : Accès refusé.")}},
        BundleCase{
            "PrivacySuggestionsRefused",
            [](RealPowerShell& ps) {
                // Refuses one value of the key and leaves its other values writable, which is why
                // the expected text speaks of a partial setting and names SoftLandingEnabled
                // alone. The no-break spaces inside the quotation marks are part of the
                // comparison.
                ps.refuseRegistryWrite(
                    QStringLiteral(
                        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager"),
                    QStringLiteral("SoftLandingEnabled"));
            },
            &BS::applyPrivacyMaintenance,
            {QStringLiteral("Suggestions Windows : Réglage «\u00A0Suggestions Windows\u00A0» partiellement "
                            "appliqué : échec pour SoftLandingEnabled")}},
        BundleCase{"HardeningFirewallRefused",
                   [](RealPowerShell& ps) {
                       // The expected entry is the bare label, with no reason after it. The lists
                       // are compared exactly, so adding Windows' message to this action means
                       // changing this row too.
                       ps.cmdletFails(QStringLiteral("Set-NetFirewallProfile"), {},
                                      QStringLiteral("Access is denied."));
                   },
                   &BS::applySecurityHardening,
                   {QStringLiteral("Pare-feu Windows")}},
        BundleCase{"HardeningRemoteRegistryRefused",
                   [](RealPowerShell& ps) {
                       // Here the stop is allowed and the change of start type is refused, where
                       // the first row refuses the stop itself. Either step failing must fail the
                       // action.
                       ps.cmdletFails(QStringLiteral("Set-Service"), QStringLiteral("RemoteRegistry"),
                                      QStringLiteral("Access is denied."));
                   },
                   &BS::applySecurityHardening,
                   {QStringLiteral("Registre à distance : Access is denied.")}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Startup entries: the Run value switched back on, StartupApproved and tasks ---

const QString kRunKey = QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApprovedKey =
    QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
// The same key as kRunKey, in the spelling the fake registry uses: no colon after the hive.
// Entries carry the form with the colon, while the set-up and the checks use this one, so the two
// must be changed together.
const QString kRunHive = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApprovedHive =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");

// Builds an entry of the user's Run key, with the state it is supposed to be in before the switch.
// The command holds quotes, spaces and an accent, so writing it back tests that the text survives
// the trip through PowerShell unaltered.
StartupEntry runEntry(bool enabled) {
    StartupEntry e;
    e.name = QStringLiteral("Discord");
    e.command =
        QStringLiteral("\"C:\\Users\\Léa\\AppData\\Local\\Discord\\Update.exe\" --processStart Discord.exe");
    e.location = QStringLiteral("Utilisateur");
    e.canToggle = true;
    e.runKeyPath = kRunKey;
    e.approvedKeyPath = kApprovedKey;
    e.enabled = enabled;
    return e;
}

// Twelve bytes, the first being the state and the other eleven zero. In these tests 2 stands for
// on and 3 for off: approvedState(3) is what a switched-off entry holds, and switching it on must
// give approvedState(2).
PsJson approvedState(int state) {
    return PsJson{{"binary", PsJson::array({state, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}};
}

class StartupSwitches : public EngineTest {};

// The Run value deleted meanwhile comes back from the entry's command, and the entry reads as on.
TEST_F(StartupSwitches, SwitchingARunValueBackOnWritesItAgain) {
    // The key exists but holds no value for the entry, which is the state after something deleted
    // it.
    ps->addKey(kRunHive);
    ps->setValue(kApprovedHive, QStringLiteral("Discord"), approvedState(3));
    EXPECT_TRUE(await(BS::enableStartupEntry(runEntry(false))));
    // The value is read as an optional, so a Run value that was never written shows up as a plain
    // mismatch with the expected command.
    EXPECT_EQ(ps->value(kRunHive, QStringLiteral("Discord")),
              std::make_optional(PsJson(runEntry(false).command.toStdString())));
    EXPECT_EQ(ps->value(kApprovedHive, QStringLiteral("Discord")), std::make_optional(approvedState(2)));
}

struct StartupRefusal {
    const char* name;
    bool enable;
    bool refuseRun;       // the Run value cannot be written
    bool refuseApproved;  // the StartupApproved value cannot be written
};

void PrintTo(const StartupRefusal& c, std::ostream* os) {
    *os << c.name;
}

class StartupSwitchRefusals : public EngineTest, public ::testing::WithParamInterface<StartupRefusal> {};

// The StartupApproved value starts in the state opposite to the one requested, 3 before switching
// on and 2 before switching off, so that a write which slipped through would be visible.
TEST_P(StartupSwitchRefusals, AreNeverReportedAsDone) {
    const StartupRefusal& c = GetParam();
    ps->addKey(kRunHive);
    ps->setValue(kApprovedHive, QStringLiteral("Discord"), approvedState(c.enable ? 3 : 2));
    if (c.refuseRun) ps->refuseRegistryWrite(kRunHive, QStringLiteral("Discord"));
    if (c.refuseApproved) ps->refuseRegistryWrite(kApprovedHive, QStringLiteral("Discord"));
    // Taken once the key, the value and the refusals are set, so any later difference comes from
    // the switch itself.
    const PsJson before = ps->hive();
    const bool done = c.enable ? await(BS::enableStartupEntry(runEntry(false)))
                               : await(BS::disableStartupEntry(runEntry(true)));
    EXPECT_FALSE(done);
    // Holds for all three rows. In OnRunValueRefused nothing prevents this value from being
    // written, yet it must still read 3: an entry whose Run value could not be restored may not be
    // marked as on.
    EXPECT_EQ(ps->value(kApprovedHive, QStringLiteral("Discord")),
              std::make_optional(approvedState(c.enable ? 3 : 2)));
    // Only switching off is held to an untouched registry. For switching on, the test asks for no
    // more than the unchanged approval value.
    if (!c.enable) {
        EXPECT_EQ(ps->hive(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, StartupSwitchRefusals,
                         ::testing::Values(StartupRefusal{"OffApprovedRefused", false, false, true},
                                           StartupRefusal{"OnRunValueRefused", true, true, false},
                                           StartupRefusal{"OnApprovedRefused", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry backed by a scheduled task: it has no registry paths, and taskScopedId joins the task's
// folder and its name with "|||". Both halves must agree with the TaskPath and TaskName of the
// scripted answers.
StartupEntry taskEntry() {
    StartupEntry e;
    e.name = QStringLiteral("Lanceur Jeu");
    e.command = QStringLiteral("C:\\Jeux\\lanceur.exe");
    e.location = QStringLiteral("Application");
    e.canToggle = true;
    e.taskScopedId = QStringLiteral("\\Jeux\\|||Lanceur Jeu");
    return e;
}

// One fixed answer, Disabled, judges both directions. It confirms the switch off and contradicts
// the switch on, so the second call must fail although no cmdlet was refused.
TEST_F(StartupSwitches, ATaskIsSwitchedWhenTheSchedulerShowsItsNewState) {
    cmdlet(QStringLiteral("Get-ScheduledTask"), QStringLiteral("Lanceur Jeu"),
           QStringLiteral(R"({"TaskName":"Lanceur Jeu","TaskPath":"\\Jeux\\","State":"Disabled"})"));
    EXPECT_TRUE(await(BS::disableStartupEntry(taskEntry())));
    // Still disabled afterwards: switching it on did not happen.
    EXPECT_FALSE(await(BS::enableStartupEntry(taskEntry())));
    // Shows that the enabling command did run once, so the false result above comes from the state
    // read back and not from a step that was skipped.
    ASSERT_EQ(ps->callsOf(QStringLiteral("Enable-ScheduledTask")).size(), 1);
}

TEST_F(StartupSwitches, ARefusedTaskSwitchIsNotDone) {
    // The task still reads as Ready, in keeping with a disable that Windows refused.
    cmdlet(QStringLiteral("Get-ScheduledTask"), QStringLiteral("Lanceur Jeu"),
           QStringLiteral(R"({"TaskName":"Lanceur Jeu","TaskPath":"\\Jeux\\","State":"Ready"})"));
    ps->cmdletFails(QStringLiteral("Disable-ScheduledTask"), QStringLiteral("Lanceur Jeu"),
                    QStringLiteral("Access is denied."));
    EXPECT_FALSE(await(BS::disableStartupEntry(taskEntry())));
}

// Each other source of entries, refused at its write, its read-back or its prompt: never switched.
const QString kMachineApprovedHive =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
// Files of the Startup folder have their own approval key, separate from the Run key's.
const QString kFolderApprovedHive = QStringLiteral(
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder");

// The machine-wide counterpart of runEntry: both of its paths lie under HKLM, and one of its rows
// expects an administrator prompt that can be declined.
StartupEntry machineRunEntry() {
    StartupEntry e;
    e.name = QStringLiteral("SteelSeries GG");
    e.command = QStringLiteral("\"C:\\Program Files\\SteelSeries\\GG\\SteelSeriesGG.exe\" -dataPath=x");
    e.location = QStringLiteral("Système");
    e.canToggle = true;
    e.runKeyPath = QStringLiteral("HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    e.approvedKeyPath =
        QStringLiteral("HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
    return e;
}

// A file in the user's Startup folder. It has no Run key, and taskScopedId has nothing before the
// "|||", only the file name after it. The approval value goes by that file name, "Jeu.lnk", and
// not by the displayed name "Jeu".
StartupEntry folderEntry() {
    StartupEntry e;
    e.name = QStringLiteral("Jeu");
    e.command = QStringLiteral("C:\\Users\\Léa\\Start Menu\\Programs\\Startup\\Jeu.lnk");
    e.location = QStringLiteral("Dossier utilisateur");
    e.canToggle = true;
    e.approvedKeyPath = QStringLiteral(
        "HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\StartupFolder");
    e.taskScopedId = QStringLiteral("|||Jeu.lnk");
    return e;
}

// A task in the scheduler's root, so the folder half of taskScopedId is a single backslash: the
// shortest path the split has to cope with.
StartupEntry rootTaskEntry() {
    StartupEntry e;
    e.name = QStringLiteral("Overlay");
    e.command = QStringLiteral("C:\\Jeux\\overlay.exe");
    e.location = QStringLiteral("Application");
    e.canToggle = true;
    e.taskScopedId = QStringLiteral("\\|||Overlay");
    return e;
}

struct SourceRefusal {
    const char* name;
    // A function instead of a ready entry, so each call builds its own.
    StartupEntry (*entry)();
    bool enable;
    std::function<void(RealPowerShell&)> refuse;
};

void PrintTo(const SourceRefusal& c, std::ostream* os) {
    *os << c.name;
}

class StartupSourceRefusals : public EngineTest, public ::testing::WithParamInterface<SourceRefusal> {};

TEST_P(StartupSourceRefusals, AreNeverReportedAsDoneAndWriteNothing) {
    const SourceRefusal& c = GetParam();
    // Only the Run key is created here. The approval keys are left out because
    // MachineRunApprovedKeyNotMade needs its key to be absent; rows that refuse a value write add
    // the key themselves.
    ps->addKey(QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"));
    // Ready agrees with an enabled task. In TaskEnableRefused the read-back would therefore
    // confirm the switch, and only the refused cmdlet can make the result false.
    cmdlet(QStringLiteral("Get-ScheduledTask"), QStringLiteral("Overlay"),
           QStringLiteral(R"({"TaskName":"Overlay","TaskPath":"\\","State":"Ready"})"));
    c.refuse(*ps);
    // Must follow the refusal, since some rows add a key there; an earlier snapshot would differ
    // from the final registry even if the switch wrote nothing.
    const PsJson before = ps->hive();
    const bool done =
        c.enable ? await(BS::enableStartupEntry(c.entry())) : await(BS::disableStartupEntry(c.entry()));
    EXPECT_FALSE(done);
    EXPECT_EQ(ps->hive(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartupSourceRefusals,
    ::testing::Values(
        SourceRefusal{"MachineRunApprovedRefused", &machineRunEntry, false,
                      [](RealPowerShell& ps) {
                          // With the key already present, the refused step is the write of the
                          // value and not the creation of the key, which the next row covers.
                          ps.addKey(kMachineApprovedHive);
                          ps.refuseRegistryWrite(kMachineApprovedHive);
                      }},
        SourceRefusal{"MachineRunApprovedKeyNotMade", &machineRunEntry, false,
                      [](RealPowerShell& ps) { ps.refuseKeyCreation(kMachineApprovedHive); }},
        SourceRefusal{"MachineRunDeclined", &machineRunEntry, false,
                      [](RealPowerShell& ps) { ps.declineElevation(); }},
        // The user's own Startup folder is switched in a direct run: a stop there ends the script too.
        SourceRefusal{"FolderFileApprovedRefused", &folderEntry, false,
                      [](RealPowerShell& ps) {
                          ps.addKey(kFolderApprovedHive);
                          // The refusal names the shortcut file, the value name this kind of entry
                          // is stored under.
                          ps.refuseRegistryWrite(kFolderApprovedHive, QStringLiteral("Jeu.lnk"));
                      }},
        SourceRefusal{"TaskEnableRefused", &rootTaskEntry, true,
                      [](RealPowerShell& ps) {
                          ps.cmdletFails(QStringLiteral("Enable-ScheduledTask"), QStringLiteral("Overlay"),
                                         QStringLiteral("Access is denied."));
                      }},
        SourceRefusal{"TaskReadBackRefused", &rootTaskEntry, false,
                      [](RealPowerShell& ps) {
                          // Takes the place of the Ready answer given in the test body. The
                          // disable itself is allowed, but its outcome cannot be read, and an
                          // unread outcome is not a success.
                          ps.cmdletFails(QStringLiteral("Get-ScheduledTask"), QStringLiteral("Overlay"),
                                         QStringLiteral("Access is denied."));
                      }},
        SourceRefusal{"TaskDeclined", &rootTaskEntry, false,
                      [](RealPowerShell& ps) { ps.declineElevation(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The program's own start at logon: schtasks and reg, run as the shadows answer them ---

const QString kLegacyRunHive = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
// The name of the old Run value. legacyListed spells it out again inside its output line, so the
// two must match.
const QString kLegacyValue = QStringLiteral("vantrel_launcher");
const QString kLauncher = QStringLiteral("C:\\Vantrel\\vantrel_launcher.exe");

class LogonTask : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, and this one would carry on.
        // The check keeps it from using a PowerShell that was not set up.
        if (IsSkipped()) return;
        // Every test starts with the program registered the old way: its path, wrapped in quotes,
        // under the user's Run key.
        ps->setValue(kLegacyRunHive, kLegacyValue,
                     PsJson(QString(QLatin1Char('"') + kLauncher + QLatin1Char('"')).toStdString()));
    }
    // reg query lists the old value (the shadow answers queries from the table only).
    void legacyListed() {
        // Follows the layout of reg's own output: an empty line, the key, then an indented line
        // with name, type and data set apart by four spaces.
        ps->answer(QStringLiteral("reg"), QStringLiteral("^query "),
                   {QString(),
                    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                    QStringLiteral("    vantrel_launcher    REG_SZ    \"") + kLauncher + QLatin1Char('"')});
    }
};

TEST_F(LogonTask, AConfirmedTaskTakesTheOldRunValuesPlace) {
    ps->answer(QStringLiteral("schtasks"), QStringLiteral("^/Create "), {QStringLiteral("SUCCESS")});
    // One CSV line as schtasks prints it, with the task's name, next run time and status. This is
    // what confirms the creation.
    ps->answer(QStringLiteral("schtasks"), QStringLiteral("^/Query "),
               {QStringLiteral("\"\\Vantrel Launcher\",\"N/A\",\"Ready\"")});
    ScheduledTaskAutostart task(kLauncher);
    EXPECT_TRUE(await(task.enable()));
    // The old value goes once the task is confirmed; leaving both would start the program twice at
    // logon.
    EXPECT_FALSE(ps->value(kLegacyRunHive, kLegacyValue).has_value());
    EXPECT_EQ(await(task.readEnabled()), std::optional<bool>(true));
}

// Its highest privileges need an administrator: a refused task must leave the start-up the user had.
TEST_F(LogonTask, ARefusedTaskKeepsTheOldRunValue) {
    ps->toolFails(QStringLiteral("schtasks"), QStringLiteral("^/Create "), 1,
                  {QStringLiteral("ERROR: Access is denied.")});
    ScheduledTaskAutostart task(kLauncher);
    EXPECT_FALSE(await(task.enable()));
    EXPECT_TRUE(ps->value(kLegacyRunHive, kLegacyValue).has_value());
    // Not even an attempt may be made on the old value. The order is to create the task first and
    // touch the Run key only after that succeeded.
    EXPECT_TRUE(ps->callsOf(QStringLiteral("reg")).isEmpty());
}

// The task is gone but Windows kept the old Run value: the program still starts at logon.
TEST_F(LogonTask, AnOldRunValueWindowsKeptIsNoSwitchingOff) {
    // Blocks changes to this value, so the attempt to remove it fails and the value stays in
    // place.
    ps->refuseRegistryWrite(kLegacyRunHive, kLegacyValue);
    ps->answer(QStringLiteral("schtasks"), QStringLiteral("^/Delete "), {QStringLiteral("SUCCESS")});
    ps->toolFails(QStringLiteral("schtasks"), QStringLiteral("^/Query "), 1,
                  {QStringLiteral("ERROR: The system cannot find the file specified.")});
    legacyListed();
    ScheduledTaskAutostart task(kLauncher);
    // The task is deleted and its query fails with code 1, yet the Run value is still listed. So
    // disable() must answer false, and readEnabled() must answer true on the strength of the old
    // value alone.
    EXPECT_FALSE(await(task.disable()));
    EXPECT_EQ(await(task.readEnabled()), std::optional<bool>(true));
}

// --- Network: the netsh resets read netsh's exit code, and say it ---

class NetworkResets : public EngineTest {};

struct NetshRefusal {
    const char* name;
    std::function<QCoro::Task<BS::NetworkResetResult>()> reset;
    const char* arguments;  // netsh's, refused with code 5; nullptr: the prompt is declined
    // A fragment of the reason: the exit code when netsh refused, the missing authorisation when
    // the prompt was declined.
    const char* why;
};

void PrintTo(const NetshRefusal& c, std::ostream* os) {
    *os << c.name;
}

class NetshRefusals : public EngineTest, public ::testing::WithParamInterface<NetshRefusal> {};

TEST_P(NetshRefusals, AreNoResetAndSayWhy) {
    const NetshRefusal& c = GetParam();
    // The caret ties the pattern to the start of netsh's arguments. The tool prints two lines and
    // ends with 5; the reason has to mention that code and not just repeat the output.
    if (c.arguments)
        ps->toolFails(QStringLiteral("netsh"), QLatin1Char('^') + QString::fromLatin1(c.arguments), 5,
                      {QStringLiteral("Accès refusé."), QStringLiteral("La commande a échoué.")});
    else
        ps->declineElevation();
    const BS::NetworkResetResult r = await(c.reset());
    EXPECT_FALSE(r.done);
    EXPECT_THAT(r.error.toStdString(), HasSubstr(c.why));
}

INSTANTIATE_TEST_SUITE_P(Steps, NetshRefusals,
                         ::testing::Values(NetshRefusal{"WinsockRefused", &BS::resetWinsock, "winsock reset",
                                                        "netsh a échoué (code 5)"},
                                           NetshRefusal{"TcpIpDeclined", &BS::resetTcpIp, nullptr,
                                                        "autorisation administrateur a été refusée"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The exit code decides, not the printed text. The first reset ends with zero and is done; the
// second prints a message, ends with 1 and must report "code 1".
TEST_F(NetworkResets, AreDoneWhenNetshEndsWithZeroAndSayTheCodeOtherwise) {
    ps->answer(QStringLiteral("netsh"), QStringLiteral("^winsock reset"),
               {QStringLiteral("Winsock réinitialisé.")});
    EXPECT_TRUE(await(BS::resetWinsock()).done);
    ps->toolFails(QStringLiteral("netsh"), QStringLiteral("^int ip reset"), 1,
                  {QStringLiteral("Réinitialisation de Compartment Forwarding, échec.")});
    const BS::NetworkResetResult tcpIp = await(BS::resetTcpIp());
    EXPECT_FALSE(tcpIp.done);
    EXPECT_THAT(tcpIp.error.toStdString(), HasSubstr("code 1"));
}

TEST_F(NetworkResets, ADeclinedPromptIsNoReset) {
    ps->declineElevation();
    const BS::NetworkResetResult winsock = await(BS::resetWinsock());
    EXPECT_FALSE(winsock.done);
    EXPECT_FALSE(winsock.error.isEmpty());
    // After a declined prompt netsh must not have been started at all, so nothing was reset
    // halfway.
    EXPECT_TRUE(ps->callsOf(QStringLiteral("netsh")).isEmpty());
}

// flushDns has no result to inspect: success is the absence of an exception and failure is a
// MaintenanceError.
TEST_F(NetworkResets, ADnsFlushThatIpconfigRefusesSaysSo) {
    ps->answer(QStringLiteral("ipconfig"), QStringLiteral("^/flushdns"), {QStringLiteral("Cache vidé.")});
    EXPECT_NO_THROW(await(BS::flushDns()));
    // The same pattern as above, registered again, so this refusal has to take over from the
    // earlier success.
    ps->toolFails(QStringLiteral("ipconfig"), QStringLiteral("^/flushdns"), 1,
                  {QStringLiteral("Impossible de vider le cache du résolveur DNS.")});
    try {
        await(BS::flushDns());
        ADD_FAILURE() << "a refused flush was done";
    } catch (const BS::MaintenanceError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("Cache DNS non vidé"));
    }
}

// --- Firewall: switched on only when the three profiles read back as on ---

class FirewallEnable : public EngineTest {};

const char* const kThreeOn = kThreeOnProfiles;

TEST_F(FirewallEnable, AProfileListThatCannotBeReadBackOrADeclinedPromptIsNotDone) {
    // The switch itself is not refused here, only the reading after it. A firewall whose state
    // cannot be read may not be announced as on.
    ps->cmdletFails(QStringLiteral("Get-NetFirewallProfile"), {}, QStringLiteral("Accès refusé."));
    EXPECT_FALSE(await(BS::setWindowsFirewallEnabled()));
    ps->declineElevation();
    EXPECT_FALSE(await(BS::setWindowsFirewallEnabled()));
}

TEST_F(FirewallEnable, IsConfirmedByTheProfilesReadBack) {
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {}, QString::fromUtf8(kThreeOn));
    EXPECT_TRUE(await(BS::setWindowsFirewallEnabled()));
}

TEST_F(FirewallEnable, ARefusedSwitchOrAProfileStillOffIsNotDone) {
    // The read-back shows all three profiles on, so it would confirm the switch by itself. Only
    // the refused cmdlet can turn the result to false.
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {}, QString::fromUtf8(kThreeOn));
    ps->cmdletFails(QStringLiteral("Set-NetFirewallProfile"), {}, QStringLiteral("Access is denied."));
    EXPECT_FALSE(await(BS::setWindowsFirewallEnabled()));
}

TEST_F(FirewallEnable, AProfileStillOffIsNotDone) {
    // The two literals join into a single JSON array. Two profiles out of three are on, which is
    // still not enough.
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {},
           QStringLiteral(R"([{"Name":"Domain","Enabled":"True"},{"Name":"Private","Enabled":"True"},)"
                          R"({"Name":"Public","Enabled":"False"}])"));
    EXPECT_FALSE(await(BS::setWindowsFirewallEnabled()));
}

// --- Optimise all drives: each volume's failure is said ---

class DriveOptimisation : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        // Four volumes, of which two qualify: C and D are fixed and have a letter, E is removable,
        // and the last is fixed but has no letter. That gives the count of 2 expected below.
        cmdlet(
            QStringLiteral("Get-Volume"), {},
            QStringLiteral(
                R"([{"DriveLetter":"C","DriveType":"Fixed"},{"DriveLetter":"D","DriveType":"Fixed"},)"
                R"({"DriveLetter":"E","DriveType":"Removable"},{"DriveLetter":null,"DriveType":"Fixed"}])"));
    }
    // Turns the exception into its text so that a test can examine it. An empty string means the
    // run raised no MaintenanceError; any other exception passes through and fails the test.
    QString failure() {
        try {
            await(BS::optimizeAllDrives());
        } catch (const BS::MaintenanceError& e) {
            return e.text();
        }
        return {};
    }
};

TEST_F(DriveOptimisation, CountsTheFixedLetteredVolumes) {
    EXPECT_EQ(await(BS::optimizeAllDrives()), 2);
    EXPECT_EQ(ps->callsOf(QStringLiteral("Optimize-Volume")).size(), 2);
}

TEST_F(DriveOptimisation, AVolumeThatFailsIsNamedWithWindowsMessage) {
    // The space after the letter ends the match there. C is not refused, so the message must list
    // it as optimised beside D's failure.
    ps->cmdletFails(QStringLiteral("Optimize-Volume"), QStringLiteral("DriveLetter D "),
                    QStringLiteral("Le lecteur D: ne prend pas en charge l'optimisation."));
    const QString why = failure();
    EXPECT_THAT(why.toStdString(), HasSubstr("partiellement appliquée"));
    EXPECT_THAT(why.toStdString(), HasSubstr("C: optimisé(s)"));
    EXPECT_THAT(why.toStdString(), HasSubstr("D: (Le lecteur D: ne prend pas en charge l'optimisation.)"));
}

TEST_F(DriveOptimisation, TheFirstVolumeRefusedIsNamedAndADeclinedPromptOptimisesNothing) {
    ps->cmdletFails(QStringLiteral("Optimize-Volume"), QStringLiteral("DriveLetter C "),
                    QStringLiteral("Accès refusé."));
    // D comes after the refused C and is still optimised: a failure is recorded and the loop goes
    // on to the next volume.
    EXPECT_EQ(failure(), QStringLiteral("Optimisation des disques partiellement appliquée : D: optimisé(s), "
                                        "échec sur C: (Accès refusé.)"));
    // The refusal on C is still registered, but a declined prompt stops everything before any
    // volume is tried, so the text names no drive at all.
    ps->declineElevation();
    EXPECT_EQ(failure(), QStringLiteral("Optimisation des disques non effectuée : l'autorisation "
                                        "administrateur a été refusée"));
}

TEST_F(DriveOptimisation, VolumesThatCannotBeListedAreNoCount) {
    // Without a list there is nothing to count. The run has to fail instead of returning 0, and no
    // volume may be touched.
    ps->cmdletFails(QStringLiteral("Get-Volume"), {}, QStringLiteral("Accès refusé."));
    EXPECT_THAT(failure().toStdString(), HasSubstr("non effectuée"));
    EXPECT_TRUE(ps->callsOf(QStringLiteral("Optimize-Volume")).isEmpty());
}

// --- Restore point: a refused step is no restore point ---

struct RestoreRefusal {
    const char* name;
    // The cmdlet that is refused, or nullptr when the failure comes from elsewhere.
    const char* cmdlet;
    const char* why;  // in the reason the user is shown
    // Defaults to false so that only the row about the prompt has to mention it.
    bool declined = false;
};

void PrintTo(const RestoreRefusal& c, std::ostream* os) {
    *os << c.name;
}

class RestorePointRefusals : public EngineTest, public ::testing::WithParamInterface<RestoreRefusal> {};

TEST_P(RestorePointRefusals, AreNoRestorePoint) {
    // The list does not change when a point is requested. A point is recognised by a newer entry,
    // so an accepted Checkpoint-Computer is not enough to count as created.
    cmdlet(QStringLiteral("Get-ComputerRestorePoint"), {}, QStringLiteral(R"([{"SequenceNumber":41}])"));
    if (GetParam().cmdlet)
        ps->cmdletFails(QString::fromUtf8(GetParam().cmdlet), {},
                        QStringLiteral("La restauration du système est désactivée."));
    if (GetParam().declined) ps->declineElevation();
    const BS::RestorePointOutcome outcome =
        await(BS::requestRestorePoint(QStringLiteral("Vantrel - Avant optimisation")));
    EXPECT_FALSE(outcome.created);
    EXPECT_THAT(outcome.why.toStdString(), HasSubstr(GetParam().why));
}

// No refusal: Windows skipped the point (one per 24 h), the newest stays 41.
INSTANTIATE_TEST_SUITE_P(
    Steps, RestorePointRefusals,
    ::testing::Values(
        RestoreRefusal{"ListRefused", "Get-ComputerRestorePoint", "restauration du système est désactivée"},
        RestoreRefusal{"CheckpointRefused", "Checkpoint-Computer", "restauration du système est désactivée"},
        RestoreRefusal{"SkippedWithin24Hours", nullptr, "un seul par 24 h"},
        RestoreRefusal{"Declined", nullptr, "autorisation administrateur", true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Windows.old: a refused prompt is a failure, not "0 o libérés" ---

class WindowsOldRemoval : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        // Points the Windows root at the test's own folder, so the removal works on files made
        // here and not on the machine's real Windows.old. It needs ps, hence its place after the
        // base SetUp.
        env.set(BS::kWindowsRootVariable, ps->home().root());
        // The only file at the start, 4096 bytes long, which is the exact amount a complete
        // removal must report.
        file(QStringLiteral("Windows.old/Windows/System32/old.dll"), QByteArray(4096, 'd'));
    }
    // A member and not a local of SetUp, so that it lasts through the test body.
    ScopedEnv env;
};

TEST_F(WindowsOldRemoval, FreesWhatItRemoved) {
    const BoostResult result = await(BS::clearWindowsOld());
    EXPECT_EQ(result.freedBytes, 4096);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/Windows.old")));
}

TEST_F(WindowsOldRemoval, ADeclinedPromptIsAFailure) {
    ps->declineElevation();
    EXPECT_THROW(await(BS::clearWindowsOld()), BS::MaintenanceError);
    // The file must still be there: a declined prompt may not have removed part of the folder.
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/Windows.old/Windows/System32/old.dll")));
}

// Windows kept its system folder: what was freed counts, and what is left is named, never a whole removal.
TEST_F(WindowsOldRemoval, APartWindowsKeptIsNamedBesideWhatWasFreed) {
    file(QStringLiteral("Windows.old/Users/old.txt"), QByteArray(1000, 'u'));
    // The pattern is a regular expression over paths with forward slashes, hence the escaped dot.
    // It protects the content of System32 only, so the file under Users can still go.
    ps->refusePathChange(QStringLiteral("Windows\\.old/Windows/System32/"));
    const BoostResult result = await(BS::clearWindowsOld());
    // Of the 5096 bytes present, the 1000 under Users are freed and the 4096 of old.dll stay.
    // Those are reported as 4,0 Ko, since 4096 / 1024 = 4, with a decimal comma.
    EXPECT_EQ(result.freedBytes, 1000);
    EXPECT_EQ(result.failedParts, QStringList{nb("Windows.old (4,0_Ko conservés par Windows)")});
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/Windows.old/Windows/System32/old.dll")));
}

TEST_F(WindowsOldRemoval, ContentWindowsRefusesToRemoveIsAFailure) {
    // Wider than in the test above: everything under Windows.old is protected. With nothing freed,
    // the outcome is an exception and not a result with a failed part.
    ps->refusePathChange(QStringLiteral("Windows\\.old/"));
    EXPECT_THROW(await(BS::clearWindowsOld()), BS::MaintenanceError);
}

// --- Recycle bin: a refused emptying with something left is a failure ---

TEST_F(EngineTest, ARefusedRecycleBinThatStillHoldsFilesIsNotEmptied) {
    ScopedEnv env;
    // Moves the system drive to the test's folder, so the bin that gets inspected is the one built
    // on the next line.
    env.set("SystemDrive", ps->home().root());
    // The bin keeps one folder per account, named by its SID. The 300 bytes left in it are what
    // makes the refused emptying a failure.
    file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$R1.txt"), QByteArray(300, 'r'));
    ps->cmdletFails(QStringLiteral("Clear-RecycleBin"), {}, QStringLiteral("Accès refusé."));
    try {
        await(BS::emptyRecycleBin());
        ADD_FAILURE() << "a refused emptying was done";
    } catch (const BS::MaintenanceError& e) {
        EXPECT_THAT(e.text().toStdString(), HasSubstr("Accès refusé"));
    }
}

}  // namespace
}  // namespace vantrel::testing
