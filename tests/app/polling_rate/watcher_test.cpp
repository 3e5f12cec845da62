/*
 * Checks which device events become messages, how raw event codes map to changes, and that a
 * worker starts and ends cleanly. The rule tests go through play, which feeds timed events to one
 * WorkerState and sets its clock by hand, so a gap of seconds costs no real time. The mapping
 * tests call the two conversion functions directly. Only the last test starts a worker through
 * startWatcher and measures real time.
 */
#include "app/platform/device_watch.h"

#include <chrono>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel::devicewatch {
namespace {

// Events at given times through the worker's state, with the clock the test sets.
struct Played {
    std::vector<std::pair<std::int64_t, std::string>> sent;
};

// Both lambdas capture `now` by reference, so it must be set before onEvent: the state then reads
// the event's own time, and a message sent during that call is recorded with it. One state serves
// the whole list, while each call of play begins with nothing sent.
Played play(const std::vector<std::pair<std::int64_t, Change>>& events) {
    Played played;
    std::int64_t now = 0;
    WorkerState state([&](const std::string& type) { played.sent.emplace_back(now, type); },
                      [&] { return now; });
    for (const auto& [at, change] : events) {
        now = at;
        state.onEvent(change);
    }
    return played;
}

using Sent = std::vector<std::pair<std::int64_t, std::string>>;

TEST(DeviceWatchRule, TheFirstEventIsAlwaysSent) {
    // At the clock's own zero too: nothing was sent before.
    EXPECT_EQ(play({{0, Change::Change}}).sent, (Sent{{0, "change"}}));
    EXPECT_EQ(play({{1'700'000'000'000, Change::Removal}}).sent, (Sent{{1'700'000'000'000, "removal"}}));
}

TEST(DeviceWatchRule, ADifferentKindIsSentAtOnce) {
    EXPECT_EQ(play({{1000, Change::Arrival}, {1050, Change::Change}}).sent,
              (Sent{{1000, "arrival"}, {1050, "change"}}));
    // The removal at 1600 comes only 600 ms after the one at 1000 and still passes, because the
    // kind is compared with the last message sent, here the arrival.
    EXPECT_EQ(play({{1000, Change::Removal}, {1300, Change::Arrival}, {1600, Change::Removal}}).sent,
              (Sent{{1000, "removal"}, {1300, "arrival"}, {1600, "removal"}}));
}

TEST(DeviceWatchRule, TheSameKindWaitsMoreThanASecondAfterTheLastSent) {
    // A gap of exactly 1000 ms is still held back; 1001 ms is the first that passes.
    EXPECT_EQ(play({{5000, Change::Change}, {6000, Change::Change}}).sent, (Sent{{5000, "change"}}));
    EXPECT_EQ(play({{5000, Change::Change}, {6001, Change::Change}}).sent,
              (Sent{{5000, "change"}, {6001, "change"}}));
}

TEST(DeviceWatchRule, AStreamEvery600MsGivesOneMessageEvery1200Ms) {
    std::vector<std::pair<std::int64_t, Change>> stream;
    for (std::int64_t at = 10'000; at <= 13'600; at += 600) stream.emplace_back(at, Change::Change);
    // The event at 10'600 is dropped, and 11'200 is measured from 10'000, the last one sent. If
    // dropped events restarted the wait, every gap would be 600 ms and only the first would get
    // through.
    EXPECT_EQ(play(stream).sent,
              (Sent{{10'000, "change"}, {11'200, "change"}, {12'400, "change"}, {13'600, "change"}}));
}

TEST(DeviceWatchEvents, OnlyTheThreeCodesAndActionsCount) {
    EXPECT_EQ(changeFromWindowsEvent(0x8000), Change::Arrival);
    EXPECT_EQ(changeFromWindowsEvent(0x8004), Change::Removal);
    EXPECT_EQ(changeFromWindowsEvent(0x0007), Change::Change);
    for (std::uintptr_t other : {0x8001u, 0x8002u, 0x8003u, 0x8006u, 0x0018u, 0u})
        EXPECT_FALSE(changeFromWindowsEvent(other).has_value()) << other;
    EXPECT_EQ(changeFromUdevAction("add"), Change::Arrival);
    EXPECT_EQ(changeFromUdevAction("remove"), Change::Removal);
    EXPECT_EQ(changeFromUdevAction("change"), Change::Change);
    // The match is exact: an empty action or one in capitals gives no value.
    for (const char* other : {"bind", "unbind", "move", "online", "", "ADD"})
        EXPECT_FALSE(changeFromUdevAction(other).has_value()) << other;
}

// Here there is no USB bus to watch: the worker starts, stays silent, and ends when asked.
TEST(DeviceWatchWorker, StartsAndEndsWhenAsked) {
    // Declared before the watcher because its callback refers to both: locals are destroyed in
    // reverse order, so these outlive it even when an assertion returns early.
    std::mutex mutex;
    std::vector<std::string> received;
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<Watcher> watcher = startWatcher([&](const std::string& type) {
        const std::lock_guard lock(mutex);
        received.push_back(type);
    });
    ASSERT_NE(watcher, nullptr);
    watcher->stop();
    watcher->stop();  // a second end is harmless
    watcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(received.empty());
    // A second worker starts afresh while nothing of the first is left.
    std::unique_ptr<Watcher> second = startWatcher([](const std::string&) {});
    // No stop is called here, so this worker is ended by its destructor alone.
    ASSERT_NE(second, nullptr);
}

}  // namespace
}  // namespace vantrel::devicewatch
