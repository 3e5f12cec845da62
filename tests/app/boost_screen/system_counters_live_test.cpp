// The system counters the boost screen reads on its refresh, read for real on the system the tests run on
// (Linux, and Windows under Wine, where the calls exist): what each gives, and a refused call said in the
// system's own words.
#include "app/platform/process_table.h"
#include "app/platform/system_counters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "native/win32_text.h"

#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace vantrel::platform {
namespace system_counters_live {

// A drive may fail alone without failing the list: the list's own failure is fatal here, a single
// volume's is not.
TEST(SystemCountersLive, TheFixedVolumesAreListedWithTheirSpace) {
    const FixedVolumesReading read = readFixedVolumes();
    ASSERT_TRUE(read.volumes.has_value()) << read.failure.toStdString();
    ASSERT_FALSE(read.volumes->isEmpty());
    // Set once a volume has passed the size checks. Without it, a run where each volume reported a
    // failure would skip them all and still pass.
    bool sized = false;
    for (const VolumeSpace& volume : *read.volumes) {
        SCOPED_TRACE(volume.drive.toStdString());
        EXPECT_FALSE(volume.drive.isEmpty());
        if (!volume.failure.isEmpty()) continue;
        // This tests that both values are present, not that they are non-zero: a full volume with
        // 0 bytes free passes. It is an ASSERT because the lines below dereference them.
        ASSERT_TRUE(volume.totalBytes && volume.freeBytes);
        EXPECT_GT(*volume.totalBytes, 0);
        EXPECT_GE(*volume.freeBytes, 0);
        EXPECT_LE(*volume.freeBytes, *volume.totalBytes);
        sized = true;
    }
    EXPECT_TRUE(sized);
#ifdef _WIN32
    // Drive letters as Windows names its volumes, without the root's backslash.
    for (const VolumeSpace& volume : *read.volumes) EXPECT_TRUE(volume.drive.endsWith(QLatin1Char(':')));
#endif
}

TEST(SystemCountersLive, MemoryProcessorAndUptimeRead) {
    const PhysicalMemoryReading memory = readPhysicalMemory();
    ASSERT_TRUE(memory.memory.has_value()) << memory.failure.toStdString();
    EXPECT_GT(memory.memory->totalBytes, 0);
    EXPECT_LE(memory.memory->availableBytes, memory.memory->totalBytes);

    // Idle time is counted within the total, so it can equal it at most.
    const ProcessorTimesReading before = readProcessorTimes();
    ASSERT_TRUE(before.times.has_value()) << before.failure.toStdString();
    EXPECT_LE(before.times->idle, before.times->total);
    const ProcessorTimesReading after = readProcessorTimes();
    ASSERT_TRUE(after.times.has_value()) << after.failure.toStdString();
    // The two readings follow each other with no wait and may fall in the same clock tick, so an
    // equal total is accepted; only a total that goes back fails.
    EXPECT_GE(after.times->total, before.times->total);

    const UptimeReading uptime = readUptime();
    ASSERT_TRUE(uptime.uptime.has_value()) << uptime.failure.toStdString();
    EXPECT_GT(uptime.uptime->count(), 0);
}

TEST(SystemCountersLive, TheTimerIsReadWhereWindowsHasIt) {
    const TimerPeriodsReading read = readTimerPeriods();
#ifdef _WIN32
    ASSERT_TRUE(read.periods.has_value()) << read.failure.toStdString();
    // Each period only has to be positive; no order between the three is checked.
    EXPECT_GT(read.periods->minimum, 0);
    EXPECT_GT(read.periods->maximum, 0);
    EXPECT_GT(read.periods->current, 0);
    EXPECT_TRUE(read.failure.isEmpty());
#else
    // Elsewhere the reading is absent rather than zero, and the reason is a fixed sentence, not a
    // system error.
    EXPECT_EQ(read.periods, std::nullopt);
    EXPECT_EQ(read.failure, QStringLiteral("disponible uniquement sous Windows"));
#endif
}

TEST(SystemCountersLive, AVolumeThatDoesNotReadSaysWhyInTheSystemsWords) {
    // The random id keeps the folder from existing, even when several runs share the temporary
    // directory.
    const QString absent = QDir::temp().filePath(QStringLiteral("vantrel-absent-") +
                                                 QUuid::createUuid().toString(QUuid::Id128)) +
                           QLatin1Char('/');
    // The label is passed apart from the path and must come back unchanged, even though the path
    // is not on a drive of that name.
    const VolumeSpace volume = readVolumeSpace(QDir::toNativeSeparators(absent), QStringLiteral("X:"));
    EXPECT_EQ(volume.drive, QStringLiteral("X:"));
    // A failed reading leaves both sizes empty, so it can't be taken for a full disk with 0 bytes
    // free.
    EXPECT_EQ(volume.totalBytes, std::nullopt);
    EXPECT_EQ(volume.freeBytes, std::nullopt);
#ifdef _WIN32
    // Either "not found" code is accepted. The expected words come from the system's own text for
    // the code, so the test holds in any display language.
    const QString pathWords = QStringLiteral("GetDiskFreeSpaceExW : ") +
                              QString::fromStdString(native::win32ErrorText(ERROR_PATH_NOT_FOUND));
    const QString fileWords = QStringLiteral("GetDiskFreeSpaceExW : ") +
                              QString::fromStdString(native::win32ErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(volume.failure == pathWords || volume.failure == fileWords) << volume.failure.toStdString();
#else
    EXPECT_EQ(volume.failure, QStringLiteral("statvfs : ") + QString::fromLocal8Bit(std::strerror(ENOENT)));
#endif
}

// The temperature module's process is looked up by name every second: this program, by its own name.
TEST(SystemCountersLive, ThisProgramIsFoundByName) {
    // Only the last suffix is dropped: "a.b.exe" gives "a.b".
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const ProcessTableCount mine = countProcessesNamed(name);
    ASSERT_TRUE(mine.count.has_value()) << mine.failure.toStdString();
    // Other copies of this program may be running at the same time, so the count is a minimum.
    EXPECT_GE(*mine.count, 1);
    // No match is a successful count of 0, distinct from an empty count, which goes with a
    // failure.
    EXPECT_EQ(countProcessesNamed(QStringLiteral("VantrelNoSuchProgram")).count, std::optional<int>(0));
}

}  // namespace system_counters_live
}  // namespace vantrel::platform
