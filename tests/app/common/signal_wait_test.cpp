/*
 * Exercises awaiting a Qt signal from a coroutine, with and without a time limit. The waiter is
 * resumed from the event loop and not from within the emission, so whatever is emitted before it
 * waits again is lost to it. The result tells whether the signal came; a null sender gives false.
 */
#include "app/common/signal_wait.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace vantrel::signal_wait_test {
namespace {

using namespace std::chrono_literals;
using testing::await;

// A coroutine that waits twice for a sender's signal and counts how often it woke.
struct TwoWaits {
    int wakes = 0;
    // The coroutine writes to wakes through this object, which must therefore outlive the task.
    QCoro::Task<> run(QObject* sender) {
        co_await nextSignal(sender, &QObject::objectNameChanged);
        ++wakes;
        co_await nextSignal(sender, &QObject::objectNameChanged, 5s);
        ++wakes;
    }
};

TEST(NextSignal, EmissionsAtOnceWakeTheWaiterOnceAndLaterOnly) {
    QObject sender;
    TwoWaits waiter;
    QCoro::Task<> running = waiter.run(&sender);
    // "a" ends the first wait; "b" and "c" come before the coroutine has resumed, when no second
    // wait exists yet to hear them.
    sender.setObjectName(QStringLiteral("a"));
    sender.setObjectName(QStringLiteral("b"));
    sender.setObjectName(QStringLiteral("c"));
    EXPECT_EQ(waiter.wakes, 0) << "never resumed inside the sender's own emission";
    VANTREL_EVENTUALLY_EQ(waiter.wakes, 1);
    // Leaves time for a wrong second wake to show, yet stays far below the 5 s limit, which would
    // wake the coroutine by itself.
    QTest::qWait(50);
    EXPECT_EQ(waiter.wakes, 1) << "the emissions before the second wait do not end it";
    sender.setObjectName(QStringLiteral("d"));
    VANTREL_EVENTUALLY_EQ(waiter.wakes, 2);
}

TEST(NextSignal, GivesWhetherTheSignalCameBeforeTheLimit) {
    QObject sender;
    EXPECT_FALSE(await(nextSignal(&sender, &QObject::objectNameChanged, 20ms)));
    QTimer::singleShot(0, &sender, [&sender] { sender.setObjectName(QStringLiteral("x")); });
    EXPECT_TRUE(await(nextSignal(&sender, &QObject::objectNameChanged, 5s)));
    EXPECT_FALSE(await(nextSignal(static_cast<QObject*>(nullptr), &QObject::objectNameChanged)));
}

TEST(NextSignal, ASenderDestroyedWhileWaitedForEndsTheWaitOnlyAtTheLimit) {
    auto sender = std::make_unique<QObject>();
    // Runs once the wait below has entered the event loop, so the sender dies while it is being
    // waited for.
    QTimer::singleShot(0, [&sender] { sender.reset(); });
    EXPECT_FALSE(await(nextSignal(sender.get(), &QObject::objectNameChanged, 50ms)));
    EXPECT_EQ(sender, nullptr);
}

}  // namespace
}  // namespace vantrel::signal_wait_test
