// Readings under a real PowerShell 7: the active power plan, the startup list, the recycle bin's size and
// the firewall's state. A reading that did not run to its end, or that printed no value, is unknown to
// its caller: never a plan named after an error, an empty list, "0 o" or "off".
#include "app/services/boost/cleaners.h"
#include "app/services/boost/power_plans.h"
#include "app/services/boost/startup_entries.h"
#include "app/services/boost/upkeep.h"
#include "tests/app/ps_engine/engine_fixture.h"

#include <QFile>

#include <functional>

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace settings_readings_engine {

namespace BS = BoostService;

class ReadingsEngine : public EngineTest {};

// --- The active power plan ---

const QString kBalanced = QStringLiteral("381b4222-f694-41f0-9685-ff5bb260df2e");

TEST_F(ReadingsEngine, TheActivePlanIsTheNameAndIdentifierPowercfgPrints) {
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme$"),
               {QStringLiteral("GUID du mode de gestion de l’alimentation : ") + kBalanced +
                QStringLiteral("  (Utilisation normale)")});
    EXPECT_EQ(await(BS::getCurrentPowerPlan()), QStringLiteral("Utilisation normale"));
    EXPECT_EQ(await(BS::getCurrentPowerPlanGuid()), kBalanced);
}

// powercfg's error was read as the plan's name: a Game Boost stop then found no "vantrel" in it and
// switched nothing back.
TEST_F(ReadingsEngine, APowercfgThatFailsGivesNoPlan) {
    toolWithErrors(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme$"),
                   QStringLiteral("Impossible d'effectuer l'opération (Vantrel Performance)."), 1);
    EXPECT_THROW(await(BS::getCurrentPowerPlan()), BS::PsRunError);
    EXPECT_THROW(await(BS::getCurrentPowerPlanGuid()), BS::PsRunError);
}

TEST_F(ReadingsEngine, AnAnswerWithoutAPlanLineGivesNoPlan) {
    ps->answer(QStringLiteral("powercfg"), QStringLiteral("^/getactivescheme$"),
               {QStringLiteral("Accès refusé (Vantrel Performance).")});
    EXPECT_THROW(await(BS::getCurrentPowerPlan()), BS::ReadingUnavailable);
    EXPECT_THROW(await(BS::getCurrentPowerPlanGuid()), BS::ReadingUnavailable);
}

TEST_F(ReadingsEngine, ABuiltInPlanIsActiveOnlyWhenPowercfgSaysSo) {
    await(BS::setBalancedPlan());
    EXPECT_EQ(ps->callsOf(QStringLiteral("powercfg")),
              QStringList{QStringLiteral("powercfg /setactive ") + kBalanced});
    toolWithErrors(QStringLiteral("powercfg"), QStringLiteral("^/setactive"),
                   QStringLiteral("Le mode de gestion de l'alimentation n'existe pas."), 1);
    EXPECT_THROW(await(BS::setBalancedPlan()), BS::PsRunError);
    EXPECT_THROW(await(BS::setPowerSaverPlan()), BS::PsRunError);
}

// --- The startup list ---

const QString kUserRun = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kMachineRun = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kUserApproved =
    QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run");

QStringList entryNames(const BS::StartupListing& listing) {
    QStringList names;
    for (const StartupEntry& e : listing.entries) names << e.name;
    return names;
}

TEST_F(ReadingsEngine, TheStartupListReadsTheRunKeysAndLeavesWindowsOwnOut) {
    ps->setValue(kUserRun, QStringLiteral("Discord"),
                 PsJson("\"C:\\Users\\Léa\\Discord\\Update.exe\" --start"));
    ps->setValue(kUserRun, QStringLiteral("SecurityHealth"),
                 PsJson("C:\\Windows\\System32\\SecurityHealthSystray.exe"));
    const BS::StartupListing listing = await(BS::getStartupEntries());
    ASSERT_EQ(listing.entries.size(), 1);
    EXPECT_TRUE(listing.complete());
    EXPECT_EQ(listing.entries[0].name, QStringLiteral("Discord"));
    EXPECT_EQ(listing.entries[0].location, QStringLiteral("Utilisateur"));
    EXPECT_TRUE(listing.entries[0].enabled);
    EXPECT_TRUE(listing.entries[0].canToggle);
}

// No Run key, no StartupApproved key, no task: Windows' own "none", a complete empty listing.
TEST_F(ReadingsEngine, AStartupListWithNothingToShowIsEmptyAndComplete) {
    const BS::StartupListing listing = await(BS::getStartupEntries());
    EXPECT_TRUE(listing.entries.isEmpty());
    EXPECT_TRUE(listing.complete());
}

// A source Windows would not let be read was "no entries" there: the list looked complete. It is named
// now, and what the other sources gave is still there.
struct StartupRefusal {
    const char* name;
    std::function<void(RealPowerShell&)> refuse;
    QStringList shown;
    QString unread;
};

class StartupRefusals : public EngineTest, public ::testing::WithParamInterface<StartupRefusal> {};

TEST_P(StartupRefusals, TheRefusedSourceIsNamedAndTheOthersStay) {
    ps->setValue(kUserRun, QStringLiteral("Discord"), PsJson("C:\\Discord\\Update.exe"));
    ps->setValue(kMachineRun, QStringLiteral("Pilote audio"), PsJson("C:\\Audio\\tray.exe"));
    GetParam().refuse(*ps);
    const BS::StartupListing listing = await(BS::getStartupEntries());
    EXPECT_EQ(entryNames(listing), GetParam().shown);
    EXPECT_EQ(listing.unreadSources, QStringList{GetParam().unread});
}

INSTANTIATE_TEST_SUITE_P(
    ReadingsEngine, StartupRefusals,
    ::testing::Values(StartupRefusal{"MachineRunKey",
                                     [](RealPowerShell& ps) { ps.denyKey(kMachineRun); },
                                     {QStringLiteral("Discord")},
                                     QStringLiteral("registre (système)")},
                      // The states of the user's entries are unknown: none is shown as on.
                      StartupRefusal{"UserApprovedKey",
                                     [](RealPowerShell& ps) { ps.denyKey(kUserApproved); },
                                     {QStringLiteral("Pilote audio")},
                                     QStringLiteral("registre (utilisateur)")},
                      StartupRefusal{"ScheduledTasks",
                                     [](RealPowerShell& ps) {
                                         ps.cmdletFails(QStringLiteral("Get-ScheduledTask"), {},
                                                        QStringLiteral("Accès refusé."));
                                     },
                                     {QStringLiteral("Pilote audio"), QStringLiteral("Discord")},
                                     QStringLiteral("tâches planifiées")}),
    [](const ::testing::TestParamInfo<StartupRefusal>& info) { return std::string(info.param.name); });

// --- The recycle bin ---

// The bin of the system drive (the tree's root here): the user's own folder, not another account's.
TEST_F(ReadingsEngine, TheRecycleBinIsTheSizeOfTheFilesOfTheUsersOwnFolder) {
    file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$RAB12CD.bin"),
         QByteArray(1000, 'x'));
    file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$IAB12CD.bin"),
         QByteArray(24, 'x'));
    file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$RDOSSIER/notes.txt"),
         QByteArray(200, 'x'));
    file(QStringLiteral("$Recycle.Bin/S-1-5-21-1002/$RZZ.bin"), QByteArray(50, 'x'));
    EXPECT_EQ(await(BS::getRecycleBinSize()), 1224);
}

TEST_F(ReadingsEngine, ARecycleBinThatIsNotThereIsEmpty) {
    file(QStringLiteral("$Recycle.Bin/S-1-5-21-1002/$RZZ.bin"), QByteArray(50, 'x'));
    EXPECT_EQ(await(BS::getRecycleBinSize()), 0);
}

// A bin that could not be read was 0 o: nothing to clean.
struct BinRefusal {
    const char* name;
    std::function<void(RealPowerShell&)> refuse;
};

class RecycleBinRefusal : public EngineTest, public ::testing::WithParamInterface<BinRefusal> {};

TEST_P(RecycleBinRefusal, LeavesTheSizeUnreadWithWindowsWords) {
    file(QStringLiteral("$Recycle.Bin/") + kAccountSid + QStringLiteral("/$RDOSSIER/notes.txt"),
         QByteArray(200, 'x'));
    GetParam().refuse(*ps);
    try {
        await(BS::getRecycleBinSize());
        ADD_FAILURE() << "a size was read";
    } catch (const BS::PsRunError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("denied"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadingsEngine, RecycleBinRefusal,
    ::testing::Values(BinRefusal{"TheUsersFolder",
                                 [](RealPowerShell& ps) {
                                     ps.refuseListing(QStringLiteral("/\\$Recycle\\.Bin/S-1-5-21-1001$"));
                                 }},
                      BinRefusal{
                          "AFolderInside",
                          [](RealPowerShell& ps) { ps.refuseListing(QStringLiteral("/\\$RDOSSIER$")); }},
                      BinRefusal{"TheAccountsIdentifier",
                                 [](RealPowerShell& ps) {
                                     ps.cmdletFails(QStringLiteral("WindowsIdentity.User"), {},
                                                    QStringLiteral("Access is denied."));
                                 }}),
    [](const ::testing::TestParamInfo<BinRefusal>& info) { return std::string(info.param.name); });

// --- The firewall ---

TEST_F(ReadingsEngine, TheFirewallIsOnWhenAProfileIs) {
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {},
           QStringLiteral(R"([{"Name":"Domain","Enabled":"False"},{"Name":"Private","Enabled":"True"},)"
                          R"({"Name":"Public","Enabled":"False"}])"));
    EXPECT_TRUE(await(BS::isWindowsFirewallEnabled()));
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {},
           QStringLiteral(R"([{"Name":"Domain","Enabled":"False"},{"Name":"Public","Enabled":"False"}])"));
    EXPECT_FALSE(await(BS::isWindowsFirewallEnabled()));
}

// A cmdlet that failed was "0 profiles on": the maintenance run then called the firewall off.
TEST_F(ReadingsEngine, AFirewallStateThatCannotBeReadIsUnknown) {
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {}, {}, QStringLiteral("Accès refusé."));
    EXPECT_THROW(await(BS::isWindowsFirewallEnabled()), BS::PsRunError);
    // No profile at all is no answer either.
    cmdlet(QStringLiteral("Get-NetFirewallProfile"), {}, QStringLiteral("[]"));
    EXPECT_THROW(await(BS::isWindowsFirewallEnabled()), BS::PsRunError);
}

}  // namespace settings_readings_engine
}  // namespace vantrel::testing
