/*
 * Checks waitAtMost, which gives up on a task at a limit, and fireAndForget and settled, which
 * keep a task's error away from the caller. The tasks of GatedWork wait on one timer, so they end
 * only after the test calls open() and the event loop runs. The test thus decides on which side of
 * the limit a task ends. EscapedWork also swaps the shared error sink for one that records tags.
 */
#include "app/common/async.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"
#include "tests/support/log_capture.h"

#include <QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <utility>

namespace vantrel::async_test {
namespace {

using namespace std::chrono_literals;
using testing::await;

// A task that ends when the test opens its gate, with a value or an error, and says when it did.
class GatedWork : public ::testing::Test {
protected:
    QTimer gate;
    bool ended = false;

    void SetUp() override { gate.setSingleShot(true); }
    // A timer of 0 ms fires from the event loop, not inside start(). open() may therefore come
    // before the task is created: the task is already waiting when the loop runs.
    void open() { gate.start(0); }

    QCoro::Task<int> value(int v, bool fail = false) {
        co_await qCoro(&gate, &QTimer::timeout);
        // Set before the throw, so a task that fails also counts as ended.
        ended = true;
        if (fail) throw std::runtime_error("late failure");
        co_return v;
    }
    QCoro::Task<> nothing() {
        co_await qCoro(&gate, &QTimer::timeout);
        ended = true;
    }
    QCoro::Task<> nothingThenFail() {
        co_await qCoro(&gate, &QTimer::timeout);
        ended = true;
        throw std::runtime_error("late failure");
    }
};

TEST_F(GatedWork, ValueInTimeComesBack) {
    open();
    EXPECT_EQ(await(waitAtMost(value(7), 5s)), std::optional<int>(7));
}

TEST_F(GatedWork, AlreadyFinishedTaskNeedsNoTimer) {
    // It finishes while being created, so even a limit of 0 ms must give its value.
    auto ready = []() -> QCoro::Task<int> { co_return 3; };
    EXPECT_EQ(await(waitAtMost(ready(), 0ms)), std::optional<int>(3));
}

TEST_F(GatedWork, ErrorInTimeReachesTheCaller) {
    open();
    EXPECT_THROW(await(waitAtMost(value(1, true), 5s)), std::runtime_error);
}

TEST_F(GatedWork, TaskWithoutValueGivesTrue) {
    open();
    // A task without a value gives true, which leaves nullopt to mean that the limit passed.
    EXPECT_EQ(await(waitAtMost(nothing(), 5s)), std::optional<bool>(true));
}

TEST_F(GatedWork, AtTheLimitTheWaitEndsAndTheTaskRunsOn) {
    // The gate is still closed, so the 20 ms run out. Opening it afterwards must still bring the
    // task to its end.
    EXPECT_EQ(await(waitAtMost(value(7), 20ms)), std::nullopt);
    EXPECT_FALSE(ended);
    open();
    VANTREL_EVENTUALLY(ended);
}

TEST_F(GatedWork, LateErrorIsLoggedNotRaised) {
    testing::LogCapture log;
    EXPECT_EQ(await(waitAtMost(value(7, true), 20ms, "[Test]")), std::nullopt);
    open();
    VANTREL_EVENTUALLY(ended);
    VANTREL_EVENTUALLY(log.contains(QStringLiteral("[Test] late failure dropped: late failure")));
}

// What escapes unawaited work: the sink (the crash log) hears of it unless the work reports its own
// failures; either way it is logged and goes no further.
struct EscapeCase {
    const char* name;
    EscapedError escaped;
    bool reachesSink;
};

class EscapedWork : public GatedWork, public ::testing::WithParamInterface<EscapeCase> {
protected:
    // Static because the sink is a plain function: its lambda can capture nothing. SetUp therefore
    // has to clear what the previous case left.
    static inline QStringList sinkTags;
    UnhandledTaskErrorSink previous = nullptr;

    void SetUp() override {
        GatedWork::SetUp();
        sinkTags.clear();
        previous = std::exchange(unhandledTaskErrorSink(), [](const std::exception_ptr&, const char* tag) {
            sinkTags << QString::fromLatin1(tag);
        });
    }
    // The sink is shared by the whole process, so later tests would otherwise keep writing here.
    void TearDown() override { unhandledTaskErrorSink() = previous; }
};

TEST_P(EscapedWork, FireAndForgetLogsAndReportsOnlyWhenAsked) {
    testing::LogCapture log;
    fireAndForget(nothingThenFail(), "[Test]", GetParam().escaped);
    open();
    VANTREL_EVENTUALLY(log.contains(QStringLiteral("[Test] background task failed: late failure")));
    EXPECT_EQ(sinkTags, GetParam().reachesSink ? QStringList{QStringLiteral("[Test]")} : QStringList{});
}

TEST_P(EscapedWork, SettledEndsWithTheTaskAndRaisesNothing) {
    auto waiting = settled(nothingThenFail(), "[Test]", GetParam().escaped);
    // Still pending while the gate is closed, so it really waits for the task.
    EXPECT_FALSE(waiting.isReady());
    open();
    EXPECT_NO_THROW(await(std::move(waiting)));
    EXPECT_TRUE(ended);
    EXPECT_EQ(sinkTags.size(), GetParam().reachesSink ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Policies, EscapedWork,
                         ::testing::Values(EscapeCase{"Report", EscapedError::Report, true},
                                           EscapeCase{"Log", EscapedError::Log, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrel::async_test
