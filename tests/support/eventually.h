#pragma once

// Waiting on the event loop for a condition, failing the Google Test when it never holds. Qt's own
// QTRY_ macros report to QTest only: under Google Test a miss just leaves the test body, unnoticed.

#include <QTest>

#include <gtest/gtest.h>

namespace vantrel::testing {

// How long a test waits for something that is bound to come. Generous on purpose: on a loaded machine
// (a CI runner, a build beside the tests) what takes milliseconds alone can take seconds, and a test
// that passes never waits it out.
inline constexpr int kEventuallyMs = 30000;

}  // namespace vantrel::testing

#define VANTREL_EVENTUALLY_WITHIN(condition, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, (ms))) << "never true: " #condition

#define VANTREL_EVENTUALLY(condition) VANTREL_EVENTUALLY_WITHIN(condition, ::vantrel::testing::kEventuallyMs)

#define VANTREL_EVENTUALLY_EQ(actual, expected)                                                           \
    do {                                                                                                  \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, ::vantrel::testing::kEventuallyMs); \
        ASSERT_EQ(actual, expected);                                                                      \
    } while (false)
