// The Linux watcher's wait, driven by a poll that the test answers. Windows waits in its message loop.
#ifndef _WIN32

#include "app/platform/device_watch_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::devicewatch {
namespace wait_loop_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kSource = 100;
constexpr int kStop = 101;

// A poll that answers from a script of outcomes, one per call that waits on both descriptors. A call on
// the stop descriptor alone (a pause) fails too while `failForever` holds, reports the stop with
// `stopInPause`, else sleeps its time-out. Once the script is spent, or `deadline` has passed, a wait
// reports the stop: even a loop that never gives up by itself ends then.
struct FakePoll {
    struct Outcome {
        int error = 0;           // fail with this errno
        bool readable = false;   // else report the source readable (false: report the stop)
        short revents = POLLIN;  // what the source reports when readable
    };
    std::vector<Outcome> script;
    // Set: once the script is spent, every wait reports the source with these until the deadline.
    short sourceForever = 0;
    bool failForever = false;
    int foreverError = EBADF;
    bool stopInPause = false;
    Clock::time_point deadline = Clock::now() + 2s;

    int waits = 0;
    int pauses = 0;

    int operator()(pollfd* fds, nfds_t count, int timeoutMs) {
        for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
        const bool pastDeadline = Clock::now() >= deadline;
        if (count == 1) {
            ++pauses;
            if (failForever && !pastDeadline) return fail(foreverError);
            if (stopInPause) {
                fds[0].revents = POLLIN;
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        const int index = waits++;
        if (!pastDeadline && failForever) return fail(foreverError);
        if (pastDeadline) return stop(fds);
        if (index >= int(script.size())) {
            if (!sourceForever) return stop(fds);
            fds[0].revents = sourceForever;
            return 1;
        }
        const Outcome& outcome = script[size_t(index)];
        if (outcome.error) return fail(outcome.error);
        if (!outcome.readable) return stop(fds);
        fds[0].revents = outcome.revents;
        return 1;
    }

private:
    static int fail(int error) {
        errno = error;
        return -1;
    }
    static int stop(pollfd* fds) {
        fds[1].revents = POLLIN;
        return 1;
    }
};

struct LoopRun {
    WaitEnd end;
    int readable = 0;
    std::vector<std::string> logged;
    Clock::duration took;
};

// What each call of the reader gives: a message (true) or nothing.
using Reader = std::function<bool(int call)>;

LoopRun runLoop(
    FakePoll& fake, std::chrono::milliseconds firstPause = 2ms, int failures = 6,
    Reader reader = [](int) { return true; }) {
    LoopRun out{WaitEnd::Stopped, 0, {}, {}};
    WaitLoop loop;
    loop.poll = [&fake](pollfd* fds, nfds_t count, int timeoutMs) { return fake(fds, count, timeoutMs); };
    loop.log = [&out](const std::string& line) { out.logged.push_back(line); };
    loop.firstPause = firstPause;
    loop.failuresBeforeGivingUp = failures;
    const auto started = Clock::now();
    out.end = runWaitLoop(
        kSource, kStop, [&out, &reader] { return reader(out.readable++); }, loop);
    out.took = Clock::now() - started;
    return out;
}

TEST(DeviceWatchWait, APollThatKeepsFailingEndsTheWorkerAfterAFewPausedTriesAndSaysSoOnce) {
    for (const int error : {EBADF, EINVAL, ENOMEM}) {
        FakePoll fake;
        fake.failForever = true;
        fake.foreverError = error;
        const LoopRun r = runLoop(fake);
        EXPECT_EQ(r.end, WaitEnd::PollFailed) << error;
        // Six tries and the five pauses between them, not a loop at full speed until the deadline.
        EXPECT_LE(fake.waits + fake.pauses, 11) << error;
        EXPECT_LT(r.took, 1s) << error;
        ASSERT_EQ(r.logged.size(), 1u) << error;
        EXPECT_NE(r.logged[0].find("[DeviceWatch]"), std::string::npos);
        EXPECT_NE(r.logged[0].find(std::strerror(error)), std::string::npos) << r.logged[0];
    }
}

TEST(DeviceWatchWait, TheStopEndsAPause) {
    // The pause after a failure waits on the stop descriptor: the owner's stop ends it at once.
    FakePoll fake;
    fake.script = {{ENOMEM, false}, {0, true}};
    fake.stopInPause = true;
    const LoopRun r = runLoop(fake, 10s);
    EXPECT_EQ(r.end, WaitEnd::Stopped);
    EXPECT_EQ(r.readable, 0);
    EXPECT_EQ(fake.pauses, 1);
    EXPECT_LT(r.took, 5s);
}

struct PassingCase {
    const char* name;
    std::vector<FakePoll::Outcome> script;
    int readable;
};

class DeviceWatchWaitPasses : public ::testing::TestWithParam<PassingCase> {};

TEST_P(DeviceWatchWaitPasses, KeepsWatchingSilently) {
    FakePoll fake;
    fake.script = GetParam().script;
    const LoopRun r = runLoop(fake);
    EXPECT_EQ(r.end, WaitEnd::Stopped);
    EXPECT_EQ(r.readable, GetParam().readable);
    EXPECT_TRUE(r.logged.empty());
}

std::vector<FakePoll::Outcome> interrupts(int count) {
    std::vector<FakePoll::Outcome> script(size_t(count), FakePoll::Outcome{EINTR, false});
    script.push_back({0, true});
    return script;
}

INSTANTIATE_TEST_SUITE_P(
    Polls, DeviceWatchWaitPasses,
    ::testing::Values(
        // Signals are no failure: tried again at once, however many.
        PassingCase{"Interrupts", interrupts(50), 1},
        // Failures fewer than the limit, then a reading: the count starts again after it.
        PassingCase{"PassingShortages",
                    {{ENOMEM, false},
                     {ENOMEM, false},
                     {0, true},
                     {ENOMEM, false},
                     {ENOMEM, false},
                     {ENOMEM, false},
                     {ENOMEM, false},
                     {ENOMEM, false},
                     {0, true}},
                    2}),
    [](const auto& info) { return std::string(info.param.name); });

// A source that hung up, is no descriptor any more, keeps an error, or stays readable with nothing to
// read (a socket at its end): the worker ends after a few paused tries at most, says so once, and never
// spins until it is stopped.
struct SourceEndCase {
    const char* name;
    short revents;
    int readsAtMost;  // the reader's calls before the worker ends
};

class DeviceWatchSourceEnds : public ::testing::TestWithParam<SourceEndCase> {};

TEST_P(DeviceWatchSourceEnds, EndsTheWorkerWithoutSpinning) {
    FakePoll fake;
    fake.sourceForever = GetParam().revents;
    const LoopRun r = runLoop(fake, 2ms, 6, [](int) { return false; });
    EXPECT_EQ(r.end, WaitEnd::SourceClosed);
    EXPECT_LE(r.readable, GetParam().readsAtMost);
    EXPECT_LE(fake.waits + fake.pauses, 11);
    EXPECT_LT(r.took, 1s);
    ASSERT_EQ(r.logged.size(), 1u);
    EXPECT_NE(r.logged[0].find("[DeviceWatch]"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sources, DeviceWatchSourceEnds,
                         ::testing::Values(SourceEndCase{"HungUp", POLLHUP, 0},
                                           SourceEndCase{"HungUpWithData", POLLIN | POLLHUP, 0},
                                           SourceEndCase{"NoDescriptor", POLLNVAL, 0},
                                           SourceEndCase{"ReadableWithNothingToRead", POLLIN, 6},
                                           SourceEndCase{"ErrorThatStays", POLLERR, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// A netlink socket whose buffer overran reports an error once; reading takes it away, and the next
// messages come as before.
TEST(DeviceWatchWait, AnErrorThatReadingClearsKeepsWatching) {
    FakePoll fake;
    fake.script = {{0, true, POLLERR}, {0, true, POLLIN}, {0, true, POLLERR}, {0, true, POLLIN}};
    const LoopRun r = runLoop(fake, 2ms, 6, [](int call) { return call % 2 == 1; });
    EXPECT_EQ(r.end, WaitEnd::Stopped);
    EXPECT_EQ(r.readable, 4);
    EXPECT_TRUE(r.logged.empty());
}

}  // namespace wait_loop_test
}  // namespace vantrel::devicewatch

#endif  // _WIN32
