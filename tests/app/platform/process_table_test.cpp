// The process count the boost screen's "PROC" pill shows, read from this system's own process table.
#include "app/platform/process_table.h"

#include <gtest/gtest.h>

namespace vantrel::platform {
namespace {

// This test program runs, so the table holds at least one process; a reading that says otherwise, or
// gives no count without a reason, is no reading.
TEST(ProcessTable, CountsTheRunningProcessesWithoutAReasonToGive) {
    const ProcessTableCount table = countProcesses();
    ASSERT_TRUE(table.count.has_value()) << table.failure.toStdString();
    EXPECT_GE(*table.count, 1);
    EXPECT_TRUE(table.failure.isEmpty());
}

}  // namespace
}  // namespace vantrel::platform
