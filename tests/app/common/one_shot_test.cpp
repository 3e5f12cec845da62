/*
 * Exercises a value that is set once by a completer and awaited by any number of readers. The
 * completer hands out value objects sharing its state; a reader suspends on wait() and goes on
 * from the event loop once a result or an exception is stored. The tests cover the order of these
 * steps and the lifetimes of both sides, including completers that leave without a result.
 */
#include "app/common/one_shot.h"
#include "tests/support/async.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vantrel::one_shot_test {
namespace {

using testing::await;

// Waits for the value and notes when it arrived, as a reader elsewhere would.
QCoro::Task<> readInto(OneShotValue<int> value, int* out, bool* done) {
    *out = co_await value.wait();
    *done = true;
}

// Only the call that settles the state returns true. A later value or failure is refused and
// leaves the stored 1 untouched.
TEST(OneShot, TheFirstCompletionStands) {
    OneShotCompleter<int> completer;
    EXPECT_FALSE(completer.isCompleted());
    EXPECT_TRUE(completer.complete(1));
    EXPECT_FALSE(completer.complete(2));
    EXPECT_FALSE(completer.fail(std::make_exception_ptr(std::runtime_error("late"))));
    EXPECT_EQ(await(completer.value().wait()), 1);
    EXPECT_TRUE(completer.value().isCompleted());
}

TEST(OneShot, ReadersWaitAndResumeAfterTheCompleterReturns) {
    OneShotCompleter<int> completer;
    int first = 0, second = 0;
    bool firstDone = false, secondDone = false;
    auto a = readInto(completer.value(), &first, &firstDone);
    auto b = readInto(completer.value(), &second, &secondDone);
    EXPECT_FALSE(firstDone);

    completer.complete(42);
    // Not inside the completer's call: the readers go on from the event loop.
    EXPECT_FALSE(firstDone);
    // Resuming is left to the event loop, so the outputs are written only once it runs.
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
    EXPECT_EQ(first, 42);
    EXPECT_EQ(second, 42);
}

TEST(OneShot, AFailureReachesTheReaders) {
    OneShotCompleter<int> completer;
    // The wait starts before the failure, so the exception has to reach a reader already under
    // way.
    auto reading = completer.value().wait();
    completer.fail(std::make_exception_ptr(std::runtime_error("scene failed")));
    EXPECT_THROW(await(std::move(reading)), std::runtime_error);
}

TEST(OneShot, ReadersFailWhenEveryCompleterLeftWithoutAValue) {
    // Held outside the block so that the value outlives both completers. The wait then ends with
    // OneShotAbandoned instead of hanging.
    std::optional<OneShotValue<int>> value;
    {
        OneShotCompleter<int> completer;
        value = completer.value();
        OneShotCompleter<int> copy = completer;
        (void)copy;
    }
    EXPECT_THROW(await(value->wait()), OneShotAbandoned);
}

TEST(OneShot, ACopyLeftBehindKeepsTheValuePending) {
    OneShotCompleter<int> kept;
    const OneShotValue<int> value = kept.value();
    { OneShotCompleter<int> copy = kept; }
    // Losing one completer is not abandonment while another is left, and kept can still settle the
    // value.
    EXPECT_FALSE(value.isCompleted());
    kept.complete(7);
    EXPECT_EQ(await(value.wait()), 7);
}

TEST(OneShot, AGivenValueOutlivesItsCompleter) {
    std::optional<OneShotValue<int>> value;
    {
        OneShotCompleter<int> completer;
        value = completer.value();
        completer.complete(5);
    }
    EXPECT_EQ(await(value->wait()), 5);
}

}  // namespace
}  // namespace vantrel::one_shot_test
