#include "app/common/async.h"
#include "tests/app/safety_tab/safety_fixture.h"

namespace vantrel::testing {
namespace {

const QStringList kFirstLaunchCall{
    QStringLiteral("Sauvegarde initiale (avant tout boost)"),
    QStringLiteral("Créée automatiquement au premier lancement du Mode Boost.")};

class FirstLaunchBackupTest : public SafetyTabsTest {
protected:
    // The shell starts the backup 350 ms after the first frame when the tutorial was never seen.
    void openForTheFirstTime() {
        env.tutorialSeen = false;
        openOn(kOverviewTab);
        screen->show();
    }
};

TEST_F(FirstLaunchBackupTest, TheFirstScreenMakesTheBaselineAndSaysSo) {
    fake.nextBackup = backupEntry(QStringLiteral("1"), QString(), 5, true, true);
    openForTheFirstTime();
    VANTREL_EVENTUALLY(snack() == QStringLiteral("Sauvegarde initiale créée"));
    EXPECT_EQ(fake.created, QList<QStringList>{kFirstLaunchCall});
    // It looked for a backup first, then reloaded the list for the backups tab.
    EXPECT_EQ(fake.listCalls, 2);
    EXPECT_EQ(module->backups().size(), 1);
}

TEST_F(FirstLaunchBackupTest, ASeenTutorialMakesNoBackup) {
    env.tutorialSeen = true;
    openOn(kOverviewTab);
    screen->show();
    QTest::qWait(600);
    EXPECT_EQ(fake.listCalls, 0);
    EXPECT_TRUE(fake.created.isEmpty());
}

struct ExistingCase {
    const char* name;
    QList<BoostBackupEntry> existing;
    bool creates;
};

class FirstLaunchWithExisting : public FirstLaunchBackupTest,
                                public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(FirstLaunchWithExisting, CountsOnlyBackupsThatHoldSomething) {
    fake.stored = GetParam().existing;
    fake.nextBackup = backupEntry(QStringLiteral("9"), QString(), 9);
    openOn(kOverviewTab);
    await(module->_autoCreateFirstLaunchBackup());
    EXPECT_EQ(fake.created.size(), GetParam().creates ? 1 : 0);
    EXPECT_EQ(fake.listCalls, GetParam().creates ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FirstLaunchWithExisting,
    ::testing::Values(
        ExistingCase{"none", {}, true},
        ExistingCase{"oneThatHolds",
                     {backupEntry(QStringLiteral("1"), QStringLiteral("Sauvegarde manuelle"), 1)},
                     false},
        ExistingCase{"onlyEmptyOnes",
                     {backupEntry(QStringLiteral("2"), QStringLiteral("Sauvegarde manuelle"), 2, false),
                      backupEntry(QStringLiteral("1"), QStringLiteral("Sauvegarde manuelle"), 1, false)},
                     true},
        ExistingCase{"anEmptyAndAFullOne",
                     {backupEntry(QStringLiteral("2"), QStringLiteral("Sauvegarde manuelle"), 2, false),
                      backupEntry(QStringLiteral("1"), QStringLiteral("Sauvegarde manuelle"), 1)},
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// A baseline that saved nothing is neither announced nor kept: each screen's try would add one more.
TEST_F(FirstLaunchBackupTest, ABackupThatSavedNothingIsNeitherAnnouncedNorKept) {
    fake.nextBackup = backupEntry(QStringLiteral("1"), QString(), 5, false);
    openOn(kBackupsTab);
    await(module->_autoCreateFirstLaunchBackup());
    settle();
    EXPECT_EQ(fake.created.size(), 1);
    EXPECT_EQ(snack(), QString());
    ASSERT_EQ(fake.deleted.size(), 1);
    EXPECT_EQ(fake.deleted[0].id, QStringLiteral("1"));
    EXPECT_TRUE(fake.stored.isEmpty());
    EXPECT_TRUE(all<QWidget>(QStringLiteral("backupTile")).isEmpty());
}

TEST_F(FirstLaunchBackupTest, AFailureShowsNothing) {
    fake.createError = QStringLiteral("disque plein");
    openOn(kOverviewTab);
    await(module->_autoCreateFirstLaunchBackup());
    settle();
    EXPECT_EQ(fake.created.size(), 1);
    EXPECT_EQ(snack(), QString());
}

TEST_F(FirstLaunchBackupTest, OneBaselinePerRunOfTheApplicationWhateverTheScreens) {
    Gate gate;
    fake.holdCreate = &gate;
    fake.nextBackup = backupEntry(QStringLiteral("1"), QString(), 5);
    openForTheFirstTime();
    VANTREL_EVENTUALLY(fake.created.size() == 1);

    // The screen is rebuilt while its backup still runs (the list is still empty), and opened again.
    screen.reset();
    openForTheFirstTime();
    QTest::qWait(600);
    EXPECT_TRUE(screen->showBoostTutorial());
    EXPECT_EQ(fake.created.size(), 1);

    // The first backup ends after its screen went: nothing is shown anywhere.
    gate.open();
    settle();
    EXPECT_EQ(snack(), QString());
    EXPECT_EQ(fake.stored.size(), 1);
}

// The screen closes while the first-launch backup looks for an earlier one: nothing of the closed screen
// is used afterwards, no backup is started for it, and the next screen makes the baseline.
TEST_F(FirstLaunchBackupTest, AScreenClosedDuringTheListingLeavesTheBaselineToTheNextScreen) {
    Gate gate;
    fake.holdList = &gate;
    fake.nextBackup = backupEntry(QStringLiteral("1"), QString(), 5);
    openOn(kOverviewTab);
    fireAndForget(module->_autoCreateFirstLaunchBackup());
    VANTREL_EVENTUALLY(fake.listCalls == 1);
    screen.reset();
    module = nullptr;
    gate.open();
    settle();
    EXPECT_TRUE(fake.created.isEmpty());

    fake.holdList = nullptr;
    openForTheFirstTime();
    VANTREL_EVENTUALLY(snack() == QStringLiteral("Sauvegarde initiale créée"));
    EXPECT_EQ(fake.created, QList<QStringList>{kFirstLaunchCall});
}

TEST_F(FirstLaunchBackupTest, AManualBackupMayRunBesideTheBaseline) {
    Gate gate;
    fake.holdCreate = &gate;
    fake.nextBackup = backupEntry(QStringLiteral("1"), QString(), 5);
    openOn(kBackupsTab);
    fireAndForget(module->_autoCreateFirstLaunchBackup());
    fireAndForget(module->_createBackupNow());
    VANTREL_EVENTUALLY(fake.created.size() == 2);
    gate.open();
    VANTREL_EVENTUALLY(!module->creatingBackup() && !module->backupsLoading());
    EXPECT_EQ(fake.created[0], kFirstLaunchCall);
    EXPECT_EQ(fake.created[1][0], QStringLiteral("Sauvegarde manuelle"));
}

}  // namespace
}  // namespace vantrel::testing
