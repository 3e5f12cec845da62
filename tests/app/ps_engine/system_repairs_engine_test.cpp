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
#include "tests/app/ps_engine/engine_fixture.h"
#include "tests/support/scoped_env.h"

#include <gmock/gmock.h>

#include <functional>

namespace vantrel::testing {
namespace {

namespace BS = BoostService;
using ::testing::HasSubstr;

// --- Windows services: the reading ---

class ServiceStates : public EngineTest {};

TEST_F(ServiceStates, ARefusedQueryIsUnreadAndAMissingServiceIsNotRunning) {
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("SysMain"),
           QStringLiteral(R"({"Name":"SysMain","Status":"Running","StartType":"Automatic"})"));
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("Spooler"),
           QStringLiteral(R"({"Name":"Spooler","Status":"Stopped","StartType":"Manual"})"));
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

TEST_F(ServiceStates, OneRefusedServiceReadsAsUnknownWithWindowsReason) {
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("WSearch"), {}, QStringLiteral("Accès refusé"));
    try {
        await(BS::isServiceRunning(QStringLiteral("WSearch")));
        ADD_FAILURE() << "a refused query read as a state";
    } catch (const BS::ReadingUnavailable& e) {
        EXPECT_THAT(e.why().toStdString(), HasSubstr("Accès refusé"));
    }
}

// --- Windows services: stop and start, a refusal at each step ---

struct ServiceStep {
    const char* name;
    bool start;
    const char* refusedCmdlet;  // nullptr: none refused
    const char* after;          // the service as Get-Service reads it afterwards
    bool declined;
    bool done;
    const char* why;  // in the reason the user is shown
};

void PrintTo(const ServiceStep& c, std::ostream* os) {
    *os << c.name;
}

const char* const kStoppedDisabled = R"({"Name":"SysMain","Status":"Stopped","StartType":"Disabled"})";
const char* const kRunningAutomatic = R"({"Name":"SysMain","Status":"Running","StartType":"Automatic"})";
const char* const kRunningManual = R"({"Name":"SysMain","Status":"Running","StartType":"Manual"})";

class ServiceChanges : public EngineTest, public ::testing::WithParamInterface<ServiceStep> {};

TEST_P(ServiceChanges, AreDoneOnlyWhenWindowsShowsTheNewState) {
    const ServiceStep& c = GetParam();
    cmdlet(QStringLiteral("Get-Service"), QStringLiteral("SysMain"), QString::fromUtf8(c.after));
    if (c.refusedCmdlet)
        ps->cmdletFails(QString::fromUtf8(c.refusedCmdlet), QStringLiteral("SysMain"),
                        QStringLiteral("Service 'SysMain' cannot be configured: access denied."));
    if (c.declined) ps->declineElevation();
    const BS::ServiceChange change = await(BS::changeService(QStringLiteral("SysMain"), c.start));
    EXPECT_EQ(change.done, c.done) << change.error.toStdString();
    if (c.done) {
        EXPECT_TRUE(change.error.isEmpty());
    } else {
        EXPECT_THAT(change.error.toStdString(), HasSubstr(c.why));
    }
}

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
                    "pas confirmé le démarrage"}),
    [](const auto& info) { return std::string(info.param.name); });

// A service Windows does not have is already stopped: nothing to refuse, nothing run.
TEST_F(ServiceChanges, StoppingAServiceThatIsNotInstalledIsDone) {
    EXPECT_TRUE(await(BS::stopService(QStringLiteral("RetailDemo"))));
    EXPECT_TRUE(ps->callsOf(QStringLiteral("Stop-Service")).isEmpty());
}

// --- Startup entries: the Run value switched back on, StartupApproved and tasks ---

const QString kRunKey = QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApprovedKey =
    QStringLiteral("HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");
const QString kRunHive = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kApprovedHive =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");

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

PsJson approvedState(int state) {
    return PsJson{{"binary", PsJson::array({state, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}};
}

class StartupSwitches : public EngineTest {};

// The Run value deleted meanwhile comes back from the entry's command, and the entry reads as on.
TEST_F(StartupSwitches, SwitchingARunValueBackOnWritesItAgain) {
    ps->addKey(kRunHive);
    ps->setValue(kApprovedHive, QStringLiteral("Discord"), approvedState(3));
    EXPECT_TRUE(await(BS::enableStartupEntry(runEntry(false))));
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

TEST_P(StartupSwitchRefusals, AreNeverReportedAsDone) {
    const StartupRefusal& c = GetParam();
    ps->addKey(kRunHive);
    ps->setValue(kApprovedHive, QStringLiteral("Discord"), approvedState(c.enable ? 3 : 2));
    if (c.refuseRun) ps->refuseRegistryWrite(kRunHive, QStringLiteral("Discord"));
    if (c.refuseApproved) ps->refuseRegistryWrite(kApprovedHive, QStringLiteral("Discord"));
    const PsJson before = ps->hive();
    const bool done = c.enable ? await(BS::enableStartupEntry(runEntry(false)))
                               : await(BS::disableStartupEntry(runEntry(true)));
    EXPECT_FALSE(done);
    EXPECT_EQ(ps->value(kApprovedHive, QStringLiteral("Discord")),
              std::make_optional(approvedState(c.enable ? 3 : 2)));
    if (!c.enable) {
        EXPECT_EQ(ps->hive(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, StartupSwitchRefusals,
                         ::testing::Values(StartupRefusal{"OffApprovedRefused", false, false, true},
                                           StartupRefusal{"OnRunValueRefused", true, true, false},
                                           StartupRefusal{"OnApprovedRefused", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

StartupEntry taskEntry() {
    StartupEntry e;
    e.name = QStringLiteral("Lanceur Jeu");
    e.command = QStringLiteral("C:\\Jeux\\lanceur.exe");
    e.location = QStringLiteral("Application");
    e.canToggle = true;
    e.taskScopedId = QStringLiteral("\\Jeux\\|||Lanceur Jeu");
    return e;
}

TEST_F(StartupSwitches, ATaskIsSwitchedWhenTheSchedulerShowsItsNewState) {
    cmdlet(QStringLiteral("Get-ScheduledTask"), QStringLiteral("Lanceur Jeu"),
           QStringLiteral(R"({"TaskName":"Lanceur Jeu","TaskPath":"\\Jeux\\","State":"Disabled"})"));
    EXPECT_TRUE(await(BS::disableStartupEntry(taskEntry())));
    // Still disabled afterwards: switching it on did not happen.
    EXPECT_FALSE(await(BS::enableStartupEntry(taskEntry())));
    ASSERT_EQ(ps->callsOf(QStringLiteral("Enable-ScheduledTask")).size(), 1);
}

TEST_F(StartupSwitches, ARefusedTaskSwitchIsNotDone) {
    cmdlet(QStringLiteral("Get-ScheduledTask"), QStringLiteral("Lanceur Jeu"),
           QStringLiteral(R"({"TaskName":"Lanceur Jeu","TaskPath":"\\Jeux\\","State":"Ready"})"));
    ps->cmdletFails(QStringLiteral("Disable-ScheduledTask"), QStringLiteral("Lanceur Jeu"),
                    QStringLiteral("Access is denied."));
    EXPECT_FALSE(await(BS::disableStartupEntry(taskEntry())));
}

// --- Network: the netsh resets read netsh's exit code, and say it ---

class NetworkResets : public EngineTest {};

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
    EXPECT_TRUE(ps->callsOf(QStringLiteral("netsh")).isEmpty());
}

TEST_F(NetworkResets, ADnsFlushThatIpconfigRefusesSaysSo) {
    ps->answer(QStringLiteral("ipconfig"), QStringLiteral("^/flushdns"), {QStringLiteral("Cache vidé.")});
    EXPECT_NO_THROW(await(BS::flushDns()));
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

const char* const kThreeOn =
    R"([{"Name":"Domain","Enabled":"True"},{"Name":"Private","Enabled":"True"},{"Name":"Public","Enabled":"True"}])";

TEST_F(FirewallEnable, IsConfirmedByTheProfilesReadBack) {
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {}, QString::fromUtf8(kThreeOn));
    EXPECT_TRUE(await(BS::setWindowsFirewallEnabled()));
}

TEST_F(FirewallEnable, ARefusedSwitchOrAProfileStillOffIsNotDone) {
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {}, QString::fromUtf8(kThreeOn));
    ps->cmdletFails(QStringLiteral("Set-NetFirewallProfile"), {}, QStringLiteral("Access is denied."));
    EXPECT_FALSE(await(BS::setWindowsFirewallEnabled()));
}

TEST_F(FirewallEnable, AProfileStillOffIsNotDone) {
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
        cmdlet(
            QStringLiteral("Get-Volume"), {},
            QStringLiteral(
                R"([{"DriveLetter":"C","DriveType":"Fixed"},{"DriveLetter":"D","DriveType":"Fixed"},)"
                R"({"DriveLetter":"E","DriveType":"Removable"},{"DriveLetter":null,"DriveType":"Fixed"}])"));
    }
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
    ps->cmdletFails(QStringLiteral("Optimize-Volume"), QStringLiteral("DriveLetter D "),
                    QStringLiteral("Le lecteur D: ne prend pas en charge l'optimisation."));
    const QString why = failure();
    EXPECT_THAT(why.toStdString(), HasSubstr("partiellement appliquée"));
    EXPECT_THAT(why.toStdString(), HasSubstr("C: optimisé(s)"));
    EXPECT_THAT(why.toStdString(), HasSubstr("D: (Le lecteur D: ne prend pas en charge l'optimisation.)"));
}

TEST_F(DriveOptimisation, VolumesThatCannotBeListedAreNoCount) {
    ps->cmdletFails(QStringLiteral("Get-Volume"), {}, QStringLiteral("Accès refusé."));
    EXPECT_THAT(failure().toStdString(), HasSubstr("non effectuée"));
    EXPECT_TRUE(ps->callsOf(QStringLiteral("Optimize-Volume")).isEmpty());
}

// --- Restore point: a refused step is no restore point ---

struct RestoreRefusal {
    const char* name;
    const char* cmdlet;
};

void PrintTo(const RestoreRefusal& c, std::ostream* os) {
    *os << c.name;
}

class RestorePointRefusals : public EngineTest, public ::testing::WithParamInterface<RestoreRefusal> {};

TEST_P(RestorePointRefusals, AreNoRestorePoint) {
    cmdlet(QStringLiteral("Get-ComputerRestorePoint"), {}, QStringLiteral(R"([{"SequenceNumber":41}])"));
    if (GetParam().cmdlet)
        ps->cmdletFails(QString::fromUtf8(GetParam().cmdlet), {},
                        QStringLiteral("La restauration du système est désactivée."));
    EXPECT_FALSE(await(BS::createRestorePoint(QStringLiteral("Vantrel - Avant optimisation"))));
}

// No refusal: Windows skipped the point (one per 24 h), the newest stays 41.
INSTANTIATE_TEST_SUITE_P(Steps, RestorePointRefusals,
                         ::testing::Values(RestoreRefusal{"ListRefused", "Get-ComputerRestorePoint"},
                                           RestoreRefusal{"CheckpointRefused", "Checkpoint-Computer"},
                                           RestoreRefusal{"SkippedWithin24Hours", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Windows.old: a refused prompt is a failure, not "0 o libérés" ---

class WindowsOldRemoval : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        env.set(BS::kWindowsRootVariable, ps->home().root());
        file(QStringLiteral("Windows.old/Windows/System32/old.dll"), QByteArray(4096, 'd'));
    }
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
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/Windows.old/Windows/System32/old.dll")));
}

TEST_F(WindowsOldRemoval, ContentWindowsRefusesToRemoveIsAFailure) {
    ps->refusePathChange(QStringLiteral("Windows\\.old/"));
    EXPECT_THROW(await(BS::clearWindowsOld()), BS::MaintenanceError);
}

// --- Recycle bin: a refused emptying with something left is a failure ---

TEST_F(EngineTest, ARefusedRecycleBinThatStillHoldsFilesIsNotEmptied) {
    ScopedEnv env;
    env.set("SystemDrive", ps->home().root());
    file(QStringLiteral("$Recycle.Bin/S-1-5-21-1/$R1.txt"), QByteArray(300, 'r'));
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
