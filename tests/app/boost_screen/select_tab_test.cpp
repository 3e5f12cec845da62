/*
 * Checks what choosing a tab sets off, and in which order. The fake environment and the fake hooks
 * write to one shared log, which the tests clear after opening the screen so that only the
 * selection counts. A selection reports the tab to the watchdog, stores its id, runs the start or
 * stop hooks and last the tab's own load; the network tab asks its question before all of that.
 * Switches on the hooks decide whether data is already present, whether devices are known and how
 * the question is answered.
 */
#include "tests/app/boost_screen/boost_screen_fixture.h"
#include "tests/support/snack_recorder.h"

#include <gmock/gmock.h>

namespace vantrel::testing {
namespace {

using ::testing::ElementsAreArray;

// Standard strings let the log be matched against the expected vector and print readably when a
// case fails.
std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// One selection: the state the hooks report beforehand and the calls that must follow.
struct HookCase {
    const char* name;
    int id;
    // True when the hooks say the tab's data is already there, in which case no load is expected.
    bool dataPresent;
    // Makes a difference only for the polling rate cases (tab 25), which scan when no device is
    // known.
    bool devicesEmpty;
    std::vector<std::string> expected;  // after the report and the stored tab
};

class SelectTabHooks : public BoostScreenTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(SelectTabHooks, RunInOrder) {
    const HookCase& c = GetParam();
    open();
    // Set after the opening, whose own calls are then wiped from the log.
    hooks->dataPresent = c.dataPresent;
    hooks->devicesEmpty = c.devicesEmpty;
    clearLog();
    await(screen->_selectTab(c.id));
    // The chat's scroll comes only after a frame, so the log is complete once the loop has
    // settled.
    settle();
    std::vector<std::string> expected = {"env:watchdog boost " + std::to_string(c.id),
                                         "env:setting gpu_recovery_saved_tab=" + std::to_string(c.id)};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    // Order and length must both match, so an extra hook fails the case as surely as a missing
    // one.
    EXPECT_THAT(toStd(log), ElementsAreArray(expected));
    EXPECT_EQ(screen->currentTab(), c.id);
}

// The stops every tab but their own runs.
const std::vector<std::string> kStops = {"stopTemperatures", "stopControllerScan", "prStopMeasure",
                                         "prDisableWatch"};
// Works on a copy of the shared stops; an empty tail means that the tab loads nothing of its own.
std::vector<std::string> stopsThen(std::vector<std::string> tail) {
    std::vector<std::string> v = kStops;
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

// Tabs 3, 21 and 25 write their lists out because a start takes the place of their own stop, at
// the same position. With devices known, tab 25 neither scans nor stops the measure: it only
// enables its watch. Cases that differ only in dataPresent show that a load is skipped once its
// data is there. Id 40 is in no table and still gets reported, stored and made current.
INSTANTIATE_TEST_SUITE_P(
    Tabs, SelectTabHooks,
    ::testing::Values(
        HookCase{"Overview", 0, false, true, stopsThen({})},
        HookCase{"TemperaturesStartTheirRefresh",
                 3,
                 false,
                 true,
                 {"startTemperatures", "stopControllerScan", "prStopMeasure", "prDisableWatch"}},
        HookCase{"ControllerStartsItsScan",
                 21,
                 false,
                 true,
                 {"stopTemperatures", "startControllerScan", "prStopMeasure", "prDisableWatch"}},
        HookCase{"PollingRateScansWhenEmpty",
                 25,
                 false,
                 true,
                 {"stopTemperatures", "stopControllerScan", "prScan", "prEnableWatch"}},
        HookCase{"PollingRateWithDevicesOnlyWatches",
                 25,
                 false,
                 false,
                 {"stopTemperatures", "stopControllerScan", "prEnableWatch"}},
        HookCase{"PerformanceLoadsWhenMissing", 5, false, true, stopsThen({"loadPerformance"})},
        HookCase{"PerformanceKeepsItsData", 5, true, true, stopsThen({})},
        HookCase{"StartupLoads", 9, false, true, stopsThen({"loadStartupEntries"})},
        HookCase{"ServicesLoad", 10, false, true, stopsThen({"loadFeatures"})},
        HookCase{"OptimisationsLoad", 11, false, true, stopsThen({"loadOptimisations"})},
        HookCase{"OptimisationsKnownPlanNoReload", 11, true, true, stopsThen({})},
        HookCase{"DriversLoad", 12, false, true, stopsThen({"loadDrivers"})},
        // The benchmark tabs are selected like every other tab.
        HookCase{"Benchmark", 13, false, true, stopsThen({})},
        HookCase{"BenchmarkHistoryLoads", 14, false, true, stopsThen({"loadBenchmarkHistory"})},
        HookCase{"InstalledAppsLoad", 16, false, true, stopsThen({"loadInstalledApps"})},
        HookCase{"LowLatencyByIdOnly", 17, false, true, stopsThen({})},
        HookCase{"LeaderboardLoads", 24, false, true, stopsThen({"loadLeaderboard"})},
        HookCase{"ChatScrollsAfterTheFrame", 26, false, true, stopsThen({"chatScroll"})},
        HookCase{"UpdatesLoadOncePerScreen", 27, false, true, stopsThen({"loadAppUpdates"})},
        HookCase{"UpdatesAlreadyLoaded", 27, true, true, stopsThen({})},
        HookCase{"AmdLoadsWithoutGpuSupport", 28, false, true, stopsThen({"loadAmdSupport"})},
        HookCase{"AmdNotReloadedOnceKnown", 28, true, true, stopsThen({})},
        HookCase{"IdOutsideTheTableIsAccepted", 40, false, true, stopsThen({})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BoostScreenTest, RemovedTabChangesNothing) {
    // Starts on 5 rather than on the default 0, so that a fall back to the overview would be
    // noticed.
    open({5});
    clearLog();
    await(screen->_selectTab(2));
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(screen->currentTab(), 5);
}

TEST_F(BoostScreenTest, DecliningTheNetworkWarningChangesNothing) {
    open({4});
    hooks->acceptNetwork = false;
    clearLog();
    await(screen->_selectTab(6));
    // The question is the only entry: a refusal comes before the report and the stored tab, so
    // there is nothing to undo.
    EXPECT_EQ(log, QStringList{QStringLiteral("confirmNetwork")});
    EXPECT_EQ(screen->currentTab(), 4);
    auto* item = screen->findChild<QWidget*>(QStringLiteral("navItem_4"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->property("current").toBool());
}

TEST_F(BoostScreenTest, NetworkWarningIsAskedEveryTimeAndWaitedFor) {
    open();
    Gate gate;
    hooks->networkGate = &gate;
    clearLog();
    auto selecting = screen->_selectTab(6);
    // Checked without settling: the selection runs straight to the question and stops there until
    // the gate opens.
    EXPECT_EQ(log, QStringList{QStringLiteral("confirmNetwork")});
    EXPECT_EQ(screen->currentTab(), 0);  // nothing before the answer
    gate.open();
    await(std::move(selecting));
    EXPECT_EQ(screen->currentTab(), 6);
    EXPECT_TRUE(log.contains(QStringLiteral("env:watchdog boost 6")));
    EXPECT_TRUE(log.contains(QStringLiteral("loadNetwork")));

    // Without a gate the answer comes at once. The earlier yes is not remembered, even though tab
    // 6 is already current.
    hooks->networkGate = nullptr;
    clearLog();
    await(screen->_selectTab(6));
    EXPECT_EQ(log.first(), QStringLiteral("confirmNetwork"));
}

TEST_F(BoostScreenTest, ScreenClosedDuringTheNetworkWarningEndsQuietly) {
    open();
    Gate gate;
    hooks->networkGate = &gate;
    auto selecting = screen->_selectTab(6);
    // The selection is still suspended on the question when its screen is destroyed. Once resumed,
    // it has to notice this before it touches any member.
    screen.reset();
    // Cleared after the screen is gone, so that whatever closing it logs does not count.
    clearLog();
    gate.open();
    await(std::move(selecting));
    EXPECT_TRUE(log.isEmpty());  // no report, no stored tab, no hook
}

// Choosing the current tab is not a shortcut: its start hook runs a second time.
TEST_F(BoostScreenTest, SelectingTheSameTabRunsItsHooksAgain) {
    open();
    await(screen->_selectTab(21));
    clearLog();
    await(screen->_selectTab(21));
    EXPECT_TRUE(log.contains(QStringLiteral("startControllerScan")));
}

// A failure belongs to the tab it was said on: switching tabs takes it away, shown or waiting, so it
// never reads as the next tab's; the same tab selected again keeps it, as does a neutral message.
TEST_F(BoostScreenTest, AFailureLeavesWithItsTab) {
    open();
    await(screen->_selectTab(kPerformanceTab));
    screen->showFailure(QStringLiteral("Action non appliquée : accès refusé"));
    EXPECT_EQ(shownSnack(screen.get()), QStringLiteral("Action non appliquée : accès refusé"));
    await(screen->_selectTab(kPerformanceTab));
    EXPECT_EQ(shownSnack(screen.get()), QStringLiteral("Action non appliquée : accès refusé"));

    // Both wait behind the failure still on show, so the switch meets one shown failure, one
    // waiting neutral message and one waiting failure.
    screen->showMessage(QStringLiteral("Copié"));
    screen->showFailure(QStringLiteral("Deuxième échec"));
    await(screen->_selectTab(kStartupTab));
    settle();
    EXPECT_EQ(lastSnack(screen.get()), QStringLiteral("Copié"));
    // With the neutral message ended nothing follows, which proves that the second failure left
    // the queue and was not merely behind it.
    endShownSnack(screen.get());
    EXPECT_EQ(shownSnack(screen.get()), QString());
}

// The direct setter changes the current tab and nothing else: no report, no stored id, no load,
// although tab 14 loads its history when selected.
TEST_F(BoostScreenTest, DirectChangeRunsNoHooks) {
    open();
    clearLog();
    screen->setCurrentTabDirect(14);
    EXPECT_EQ(screen->currentTab(), 14);
    EXPECT_TRUE(log.isEmpty());
}

}  // namespace
}  // namespace vantrel::testing
