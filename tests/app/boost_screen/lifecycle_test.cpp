/*
 * Takes a boost screen through its life against the fixture's fakes: start, refresh tick, first
 * frame, warm-up and destruction. A test usually sets the fakes first, because open() already
 * starts a reading, then calls settle() to let pending work finish. Results are read from the
 * screen's getters and widgets, and from `log`, the ordered list of calls the fakes received.
 * Ticks are made by calling _onRefreshTick() directly, so no test waits for the timer. What
 * depends on the first frame needs show(), and screen.reset() stands for closing the screen.
 */
#include "tests/app/boost_screen/boost_screen_fixture.h"
#include "tests/support/eventually.h"

#include <gmock/gmock.h>
#include <QDir>
#include <QLabel>
#include <QTimer>

namespace vantrel::testing {
namespace {

// Returns an empty string when the chip does not exist, so a missing chip appears as a failed
// comparison and not as a crash.
QString chipText(BoostScreen& screen) {
    auto* chip = screen.findChild<QLabel*>(QStringLiteral("procChipText"));
    return chip ? chip->text() : QString();
}

// With the script failing from the start, both figures can only come from the process table. The
// second count differs from the first to show that a tick reads the table again and does not
// repeat the old figure.
TEST_F(BoostScreenTest, TheCountComesFromTheProcessTableWhenTheSystemScriptCannotRun) {
    systemInfoFails = true;
    processTable.count = 142;
    open({0});
    settle();
    EXPECT_EQ(chipText(*screen), QStringLiteral("PROC 142"));
    processTable.count = 143;
    screen->_onRefreshTick();
    settle();
    EXPECT_EQ(chipText(*screen), QStringLiteral("PROC 143"));
    screen->resize(1100, 300);
    screen->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/boost_proc_count.png"));
}

TEST_F(BoostScreenTest, StartLoadsEverythingWithoutReportingTheTab) {
    processTable.count = 287;
    open({0});
    settle();
    // The screen's own loads plus the tabs' start loads, in order; no watchdog report, no stored tab.
    const QStringList expected = {
        QStringLiteral("loadNvidiaSupport"),       QStringLiteral("loadAmdSupport"),
        QStringLiteral("captureRirIzeroDefaults"), QStringLiteral("loadBenchmarkHistory"),
        QStringLiteral("restoreTimerResolution"),  QStringLiteral("checkHidusbf")};
    // The whole list is compared, so an added call, a missing one or a changed order fails here. A
    // new start load has to be entered at its place in the list.
    EXPECT_EQ(log, expected);
    ASSERT_TRUE(screen->pcConfig().has_value());
    EXPECT_EQ(screen->pcConfig()->cpu, pcConfig.cpu);
    EXPECT_EQ(screen->pcConfig()->gpu, pcConfig.gpu);
    EXPECT_EQ(screen->processCount(), 287);
    EXPECT_EQ(chipText(*screen), QStringLiteral("PROC 287"));
    EXPECT_TRUE(screen->findChild<QLabel*>(QStringLiteral("procChipDot"))->property("live").toBool());
    // Only the timer's state and period, in milliseconds, are checked; what a tick does is tested
    // further down.
    ASSERT_NE(screen->refreshTimer(), nullptr);
    EXPECT_TRUE(screen->refreshTimer()->isActive());
    EXPECT_EQ(screen->refreshTimer()->interval(), 5000);
}

// A process table the system would not give shows no live figure: not a zero, not the count of an earlier
// reading, and not a bare dash either: "non lu", and why on hover.
struct UnknownCountCase {
    const char* name;
    std::optional<int> before;  // the count of the screen's first reading
};
// Deriving from both classes gives the cases the same fixture as the plain tests together with a
// parameter.
class UnknownProcessCount : public BoostScreenTest, public ::testing::WithParamInterface<UnknownCountCase> {};
TEST_P(UnknownProcessCount, IsShownAsUnreadWithItsCause) {
    // In the NeverRead case the first reading already fails. In AfterACount it gives 287, which
    // the failed tick must then remove.
    processTable.count = GetParam().before;
    open({0});
    settle();
    // The second member is the cause, which is expected to reach the tooltip.
    processTable = {std::nullopt, QStringLiteral("/proc illisible : Permission non accordée")};
    screen->_onRefreshTick();
    settle();
    EXPECT_EQ(screen->processCount(), std::nullopt);
    auto* text = screen->findChild<QLabel*>(QStringLiteral("procChipText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("PROC non lu"));
    // Tests for containment, so the tooltip may carry other words around the cause.
    EXPECT_TRUE(text->toolTip().contains(QStringLiteral("/proc illisible : Permission non accordée")))
        << text->toolTip().toStdString();
    auto* dot = screen->findChild<QLabel*>(QStringLiteral("procChipDot"));
    ASSERT_NE(dot, nullptr);
    EXPECT_FALSE(dot->property("live").toBool());
}
INSTANTIATE_TEST_SUITE_P(Readings, UnknownProcessCount,
                         ::testing::Values(UnknownCountCase{"NeverRead", std::nullopt},
                                           UnknownCountCase{"AfterACount", 287}),
                         [](const auto& info) { return std::string(info.param.name); });

// Id 2 is replaced by 0, whereas an id outside the table, such as 55 below, is kept as the current
// tab. Both show the overview.
TEST_F(BoostScreenTest, OpeningOnTheRemovedTabShowsTheOverview) {
    open({2});
    EXPECT_EQ(screen->currentTab(), 0);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("overviewTab")), nullptr);
}

TEST_F(BoostScreenTest, OpeningOnTemperaturesStartsTheirRefreshAtOnce) {
    open({3});
    // No settle() comes before this. The refresh must be started within open() and must be the
    // first call logged, ahead of the start loads.
    EXPECT_EQ(log.first(), QStringLiteral("startTemperatures"));
    EXPECT_EQ(screen->currentTab(), 3);
}

TEST_F(BoostScreenTest, OpeningOutsideTheTableKeepsTheIdAndShowsTheOverview) {
    open({55});
    EXPECT_EQ(screen->currentTab(), 55);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("overviewTab")), nullptr);
}

// The variable belongs to the whole process, so it is put back at the end for the tests that
// follow. qgetenv() returns a null array for an unset variable and an empty one for a variable set
// to nothing, so isNull() restores either state exactly.
TEST_F(BoostScreenTest, UserProfileFallsBackToTheHomeFolder) {
    const QByteArray saved = qgetenv("USERPROFILE");
    qunsetenv("USERPROFILE");
    open();
    EXPECT_EQ(screen->userProfile(), QDir::homePath());
    // The first screen is closed before the variable changes, so the second open() starts with the
    // new value.
    screen.reset();
    qputenv("USERPROFILE", "/home/player");
    open();
    EXPECT_EQ(screen->userProfile(), QStringLiteral("/home/player"));
    if (saved.isNull())
        qunsetenv("USERPROFILE");
    else
        qputenv("USERPROFILE", saved);
}

// --- Five-second tick ---

struct TickCase {
    const char* name;
    bool gameBoost;
    bool permanentGameBoost;
    bool rirIzero;
    bool background;
    // Whether the tick is expected to read.
    bool refreshes;
};
class RefreshTick : public BoostScreenTest, public ::testing::WithParamInterface<TickCase> {};
TEST_P(RefreshTick, FollowsTheSkipRules) {
    open();
    // The start's own reading must be over, or the tick would be skipped because a reading is
    // running and not because of the rule under test.
    settle();
    hooks->gameBoost = GetParam().gameBoost;
    env.permanentGameBoost = GetParam().permanentGameBoost;
    hooks->rirIzero = GetParam().rirIzero;
    if (GetParam().background) screen->didChangeAppLifecycleState(Qt::ApplicationInactive);
    // Set after the start's reading, so 99 can only reach the screen through the tick. When the
    // tick is skipped, the count stays as the start left it, which is nullopt.
    processTable.count = 99;
    const int before = systemInfoCalls;
    clearLog();
    screen->_onRefreshTick();
    settle();
    EXPECT_EQ(systemInfoCalls - before, GetParam().refreshes ? 1 : 0);
    EXPECT_EQ(log.contains(QStringLiteral("timerResolutionTick")), GetParam().refreshes);
    EXPECT_EQ(screen->processCount(), GetParam().refreshes ? std::optional(99) : std::nullopt);
}
// Each skipping row switches on exactly one condition, which proves that every one of them is
// enough alone. The Foreground row shows that the tick does read when none holds.
INSTANTIATE_TEST_SUITE_P(States, RefreshTick,
                         ::testing::Values(TickCase{"Foreground", false, false, false, false, true},
                                           TickCase{"GameBoost", true, false, false, false, false},
                                           TickCase{"PermanentGameBoost", false, true, false, false, false},
                                           TickCase{"RirIzeroRun", false, false, true, false, false},
                                           TickCase{"Background", false, false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The tick missed while hidden is not made up for: becoming active starts no reading, and the next
// tick does. The counter is read without settle(), so the reading has to start inside
// _onRefreshTick() itself.
TEST_F(BoostScreenTest, BackToTheForegroundRefreshesAtTheNextTick) {
    open();
    settle();
    screen->didChangeAppLifecycleState(Qt::ApplicationHidden);
    const int before = systemInfoCalls;
    screen->_onRefreshTick();
    screen->didChangeAppLifecycleState(Qt::ApplicationActive);
    EXPECT_EQ(systemInfoCalls, before);  // no catch-up
    screen->_onRefreshTick();
    EXPECT_EQ(systemInfoCalls, before + 1);
}

// The start's reading is call 1 and is held at the gate, so both ticks must leave the counter at
// 1. Once the gate opens and the reading ends, the next tick makes call 2.
TEST_F(BoostScreenTest, TickWhileAReadingRunsIsSkipped) {
    holdSystemInfo = true;
    open();  // the start's own reading is now running
    EXPECT_TRUE(screen->refreshInFlight());
    screen->_onRefreshTick();
    screen->_onRefreshTick();
    EXPECT_EQ(systemInfoCalls, 1);
    // Cleared before the gate opens, so the later reading is not held as well.
    holdSystemInfo = false;
    processTable.count = 12;
    systemInfoGate.open();
    settle();
    EXPECT_FALSE(screen->refreshInFlight());
    screen->_onRefreshTick();
    settle();
    EXPECT_EQ(systemInfoCalls, 2);
    EXPECT_EQ(screen->processCount(), 12);
}

// The count comes from the process table, which answers where the system script cannot run (Linux, Wine):
// a failed script reading leaves the count live.
TEST_F(BoostScreenTest, FailedRefreshKeepsTheLastValues) {
    processTable.count = 150;
    systemInfo.disks = {{QStringLiteral("C:"), 100, 50}};
    open();
    settle();
    systemInfoFails = true;
    screen->_onRefreshTick();
    settle();
    // The two values survive for different reasons: 150 is still what the process table gives,
    // while the disk comes from the first reading of the script, which the failed one must not
    // erase.
    EXPECT_EQ(screen->processCount(), 150);
    EXPECT_EQ(screen->disks().size(), 1);
    // A failed reading must also clear the running mark, or every later tick would be skipped.
    EXPECT_FALSE(screen->refreshInFlight());
}

// Both readings are still held when the screen is destroyed, and they end only afterwards. There
// is no screen left to ask, so the test passes if their late results do no harm while settle()
// runs.
TEST_F(BoostScreenTest, ClosingWhileAReadingRunsDropsItsResult) {
    holdSystemInfo = true;
    holdPcConfig = true;
    open();
    screen.reset();
    systemInfoGate.open();
    pcConfigGate.open();
    settle();
    SUCCEED();
}

// --- After the first frame ---

TEST_F(BoostScreenTest, FirstRunShowsTheTutorialAndStartsTheFirstBackup) {
    env.tutorialSeen = false;
    open();
    screen->resize(1100, 720);
    screen->show();
    VANTREL_EVENTUALLY(screen->showBoostTutorial());
    settle();
    EXPECT_TRUE(log.contains(QStringLiteral("firstLaunchBackup")));
    auto* overlay = screen->findChild<QWidget*>(QStringLiteral("fakeTutorialOverlay"));
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), screen->rect());
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(env.overlaySteps.size(), 7);
    EXPECT_TRUE(env.overlaySteps[0].centered);
    // The targets are compared as pointers, so each step must point at the live widget of this
    // screen.
    EXPECT_EQ(env.overlaySteps[1].target, screen->findChild<QWidget*>(QStringLiteral("procChip")));
    EXPECT_EQ(env.overlaySteps[2].target, screen->findChild<QWidget*>(QStringLiteral("boostSideNav")));
    EXPECT_EQ(env.overlaySteps[3].target, screen->findChild<QWidget*>(QStringLiteral("boostBody")));
    EXPECT_EQ(env.overlaySteps[5].target, screen->findChild<QWidget*>(QStringLiteral("boostHelpButton")));

    // Plays the user skipping the tutorial. That must both hide it and record it as seen, or it
    // would come back at the next start.
    env.skip();
    EXPECT_FALSE(screen->showBoostTutorial());
    EXPECT_TRUE(env.tutorialSeen);
    // Gives the removed overlay time to be deleted before it is searched for.
    settle();
    EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("fakeTutorialOverlay")), nullptr);
}

TEST_F(BoostScreenTest, SeenTutorialStartsNeitherTutorialNorBackup) {
    env.tutorialSeen = true;
    open();
    screen->show();
    // An absence cannot be waited for, so the test lets a fixed time pass in which a wrong start
    // would show.
    QTest::qWait(500);
    EXPECT_FALSE(screen->showBoostTutorial());
    EXPECT_FALSE(log.contains(QStringLiteral("firstLaunchBackup")));
}

// The message is handed over with spaces around it and must be reported trimmed. The callback
// counts how often the report was finished.
TEST_F(BoostScreenTest, DriverReportComesAfterTheFirstFrameThenCallsBack) {
    int shown = 0;
    open({0, QStringLiteral("  Pilote installé.  "), [&] { ++shown; }});
    QTest::qWait(600);
    EXPECT_FALSE(log.contains(QStringLiteral("driverDialog Pilote installé.")));  // not shown yet: no frame
    screen->show();
    VANTREL_EVENTUALLY(shown == 1);
    EXPECT_TRUE(log.contains(QStringLiteral("driverDialog Pilote installé.")));
}

TEST_F(BoostScreenTest, DriverReportClosedAfterTheScreenWentCallsNobody) {
    int shown = 0;
    Gate dialogCloses;
    open({0, QStringLiteral("Pilote installé."), [&] { ++shown; }});
    // The report appears only after the first frame, so it is early enough to set this between
    // open() and show(). The dialog then stays open until the gate opens.
    hooks->driverDialogOpenUntil = &dialogCloses;
    screen->show();
    VANTREL_EVENTUALLY(log.contains(QStringLiteral("driverDialog Pilote installé.")));
    screen.reset();  // an engine rebuilt while the report is open
    dialogCloses.open();
    settle();
    EXPECT_EQ(shown, 0) << "the home screen that handed the message may be gone too";
}

TEST_F(BoostScreenTest, BlankDriverReportShowsNoDialog) {
    int shown = 0;
    open({0, QStringLiteral("   "), [&] { ++shown; }});
    screen->show();
    QTest::qWait(700);
    EXPECT_EQ(shown, 0);
    // The entries are joined because contains() on a list matches whole entries only, and here no
    // entry may hold the word, whatever text follows it.
    EXPECT_FALSE(log.join(' ').contains(QStringLiteral("driverDialog")));
}

TEST_F(BoostScreenTest, ControllerAndPollingTabsStartAfterTheFirstFrame) {
    open({25});
    clearLog();
    screen->show();
    VANTREL_EVENTUALLY(log.contains(QStringLiteral("prScan")));
    EXPECT_FALSE(log.contains(QStringLiteral("prEnableWatch")));  // only selecting the tab watches
    // The first screen has to go before the fixture opens a second one on another tab. Clearing
    // the log afterwards leaves only what show() causes.
    screen.reset();
    open({21});
    clearLog();
    screen->show();
    VANTREL_EVENTUALLY(log.contains(QStringLiteral("startControllerScan")));
}

// --- Warm-up ---

TEST_F(BoostScreenTest, WarmUpLoadsSixTabs) {
    open();
    // The other five loads are checked without waiting once this one is seen, so loadDrivers has
    // to be the last of the six.
    VANTREL_EVENTUALLY(log.contains(QStringLiteral("loadDrivers")));
    for (const char* load :
         {"loadPerformance", "loadNetwork", "loadStartupEntries", "loadFeatures", "loadOptimisations"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(load))) << load;
}

TEST_F(BoostScreenTest, ClosingBeforeTheWarmUpStartsNoLoad) {
    open();
    screen.reset();
    // Drops what opening and closing logged, so that only a load started after the end could
    // appear during the wait.
    clearLog();
    QTest::qWait(900);
    EXPECT_FALSE(log.contains(QStringLiteral("loadPerformance")));
    EXPECT_FALSE(log.contains(QStringLiteral("loadDrivers")));
}

// --- End ---

TEST_F(BoostScreenTest, EndReleasesEverythingInOrder) {
    open();
    // A QPointer becomes null when its object is destroyed, which lets the test see after the
    // reset that the timer went with the screen.
    QPointer<QTimer> timer = screen->refreshTimer();
    clearLog();
    screen.reset();
    const QStringList expected = {QStringLiteral("releaseChat"),
                                  QStringLiteral("stopTemperatures"),
                                  QStringLiteral("stopControllerPolling"),
                                  QStringLiteral("disconnectController"),
                                  QStringLiteral("cancelControllerTimers"),
                                  QStringLiteral("releaseControllerNotifiers"),
                                  QStringLiteral("prStopMeasure"),
                                  QStringLiteral("prStopWatch")};
    // Compared without settle(), so all eight releases must happen during the destruction itself
    // and in this order.
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(timer.isNull());
}

}  // namespace
}  // namespace vantrel::testing
