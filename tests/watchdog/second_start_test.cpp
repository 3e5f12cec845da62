#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "watchdog/second_start.h"

namespace vantrel::watchdog {
namespace {

using namespace std::chrono_literals;

// A start that finds another watchdog's lock: what the other session does decides what this start does.
struct HeldLockCase {
    const char* name;
    bool quitting;       // the graceful-exit flag is up
    int freedAfter;      // the lock is free from this try on; -1: never
    bool runnerAnswers;  // the running runner brings its window forward when asked
    HeldLockOutcome outcome;
    int tries;   // tries of the lock
    bool asked;  // the runner was asked to show its window
};

void PrintTo(const HeldLockCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldLockTest : public ::testing::TestWithParam<HeldLockCase> {};

TEST_P(HeldLockTest, WaitsForAQuittingSessionElseShowsItsWindowElseTellsTheUser) {
    const HeldLockCase& c = GetParam();
    int tries = 0;
    bool asked = false;
    std::vector<std::string> told;
    std::chrono::milliseconds slept{0};
    HeldLockServices services;
    services.claim = [&] {
        ++tries;
        return c.freedAfter >= 0 && tries > c.freedAfter;
    };
    services.quitUnderWay = [&] { return c.quitting; };
    services.askRunnerToShow = [&] {
        asked = true;
        return c.runnerAnswers;
    };
    services.tellUser = [&](const std::string& text) { told.push_back(text); };
    services.sleep = [&](std::chrono::milliseconds d) { slept += d; };

    const HeldLockTimings timings{1000ms, 250ms};
    EXPECT_EQ(settleHeldLock(services, timings), c.outcome);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(asked, c.asked);
    EXPECT_LE(slept, timings.quittingWait) << "the wait is bounded";
    if (c.outcome == HeldLockOutcome::Told) {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], kNoAnswerText);
    } else {
        EXPECT_TRUE(told.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, HeldLockTest,
    ::testing::Values(
        // The other session quits and its watchdog ends within the wait: this start takes over.
        HeldLockCase{"QuittingSessionThatEndsIsWaitedFor", true, 2, false, HeldLockOutcome::Claimed, 3,
                     false},
        // It quit but its watchdog never ends (a runner stuck in its exit, before it was ended): the
        // wait ends, nobody answers, the user is told.
        HeldLockCase{"QuittingSessionThatNeverEndsIsToldAbout", true, -1, false, HeldLockOutcome::Told, 4,
                     true},
        // A running session: its window comes forward, nothing else.
        HeldLockCase{"RunningSessionShowsItsWindow", false, -1, true, HeldLockOutcome::Shown, 0, true},
        // A session whose runner does not answer (stuck, or still starting): the user is told.
        HeldLockCase{"SessionThatDoesNotAnswerIsToldAbout", false, -1, false, HeldLockOutcome::Told, 0,
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::watchdog
