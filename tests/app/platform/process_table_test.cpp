// The process count the boost screen's "PROC" pill shows, read from this system's own process table.
#include "app/platform/process_table.h"

#include <QFile>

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

// By name, as the temperature module's process is looked up: this program by its own name (the kernel's
// name of this process, whatever folder it runs from), in any case, and a name nothing runs.
TEST(ProcessTable, CountsTheProcessesOfOneProgramByName) {
    QFile comm(QStringLiteral("/proc/self/comm"));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString self = QString::fromUtf8(comm.readAll().trimmed());
    const ProcessTableCount mine = countProcessesNamed(self.toUpper());
    ASSERT_TRUE(mine.count.has_value()) << mine.failure.toStdString();
    EXPECT_GE(*mine.count, 1);
    const ProcessTableCount none = countProcessesNamed(QStringLiteral("VantrelNoSuchProgram"));
    EXPECT_EQ(none.count, std::optional<int>(0)) << none.failure.toStdString();
}

}  // namespace
}  // namespace vantrel::platform
