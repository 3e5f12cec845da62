#include "app/common/async.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"
#include "tests/support/log_capture.h"

#include <QCoroSignal>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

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
    void open() { gate.start(0); }

    QCoro::Task<int> value(int v, bool fail = false) {
        co_await qCoro(&gate, &QTimer::timeout);
        ended = true;
        if (fail) throw std::runtime_error("late failure");
        co_return v;
    }
    QCoro::Task<> nothing() {
        co_await qCoro(&gate, &QTimer::timeout);
        ended = true;
    }
};

TEST_F(GatedWork, ValueInTimeComesBack) {
    open();
    EXPECT_EQ(await(waitAtMost(value(7), 5s)), std::optional<int>(7));
}

TEST_F(GatedWork, AlreadyFinishedTaskNeedsNoTimer) {
    auto ready = []() -> QCoro::Task<int> { co_return 3; };
    EXPECT_EQ(await(waitAtMost(ready(), 0ms)), std::optional<int>(3));
}

TEST_F(GatedWork, ErrorInTimeReachesTheCaller) {
    open();
    EXPECT_THROW(await(waitAtMost(value(1, true), 5s)), std::runtime_error);
}

TEST_F(GatedWork, TaskWithoutValueGivesTrue) {
    open();
    EXPECT_EQ(await(waitAtMost(nothing(), 5s)), std::optional<bool>(true));
}

TEST_F(GatedWork, AtTheLimitTheWaitEndsAndTheTaskRunsOn) {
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

}  // namespace
}  // namespace vantrel::async_test
