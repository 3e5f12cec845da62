#pragma once

// Waiting on the event loop for a condition, failing the Google Test when it never holds. Qt's own
// QTRY_ macros report to QTest only: under Google Test a miss just leaves the test body, unnoticed.

#include <QTest>

#include <gtest/gtest.h>

#define VANTREL_EVENTUALLY_WITHIN(condition, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, (ms))) << "never true: " #condition

#define VANTREL_EVENTUALLY(condition) VANTREL_EVENTUALLY_WITHIN(condition, 5000)

#define VANTREL_EVENTUALLY_EQ(actual, expected)                              \
    do {                                                                     \
        (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 5000); \
        ASSERT_EQ(actual, expected);                                         \
    } while (false)
