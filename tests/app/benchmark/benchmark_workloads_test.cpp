/*
 * Runs the processor, memory and disk workloads at small sizes and checks their figures, their
 * failure behaviour and what they leave behind. The asynchronous entry points are driven to
 * completion through await, while the functions that do the work are also called directly, so that
 * file contents and timings can be inspected. Processor tests swap the real work and pauses for
 * hooks. Disk tests point the temporary folder into a test home, where a leftover benchmark folder
 * can be found. Some tests change process-wide limits and signal handling, and must put them back
 * before they check results.
 */
#include "app/services/benchmark/benchmark_workloads.h"

#include "app/platform/uncached_file.h"

#include "tests/support/small_workloads.h"

#include "tests/support/async.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <csignal>
#endif

namespace vantrel::BenchmarkService {
namespace {

using namespace std::chrono_literals;
using testing::await;

// --- Processor ---
TEST(HeavyCpuWork, CountsWholeCycles) {
    // No time means no cycle at all, whereas the shortest real run below must finish at least one.
    EXPECT_EQ(_heavyCpuWork(0ms), 0);
    const std::int64_t one = _heavyCpuWork(1ms);
    EXPECT_GE(one, kOperationsPerCycle);
    EXPECT_EQ(one % kOperationsPerCycle, 0);
    const std::int64_t more = _heavyCpuWork(30ms);
    // Not strictly greater: on a busy machine the longer run may get no further than the short
    // one.
    EXPECT_GE(more, one);
    EXPECT_EQ(more % kOperationsPerCycle, 0);
}

TEST(CpuSingleThread, RunsTheWorkOnAWorker) {
    const std::int64_t count = await(_cpuSingleThread(smallWorkloadSizes()));
    EXPECT_GE(count, kOperationsPerCycle);
    EXPECT_EQ(count % kOperationsPerCycle, 0);
}

// A worker that throws and one that overruns its limit both count as 0; neither may surface as an
// exception to the caller.
TEST(CpuSingleThread, FailingOrLateWorkerCountsZero) {
    CpuWorkHooks failing;
    failing.work = [](std::chrono::milliseconds) -> std::int64_t { throw std::runtime_error("no worker"); };
    EXPECT_EQ(await(_cpuSingleThread(smallWorkloadSizes(), failing)), 0);

    WorkloadSizes sizes = smallWorkloadSizes();
    sizes.workerLimit = 30ms;
    CpuWorkHooks late;
    // Sleeps ten times the 30 ms limit, so the 5 must be discarded. The lambda captures nothing,
    // because it may still be sleeping after the test has its answer.
    late.work = [](std::chrono::milliseconds) -> std::int64_t {
        std::this_thread::sleep_for(300ms);
        return 5;
    };
    EXPECT_EQ(await(_cpuSingleThread(sizes, late)), 0);
}

// Finishes without waiting, so the pauses are recorded by the hooks and cost the tests no time.
QCoro::Task<> noPause() {
    co_return;
}

// Pauses come to (workers − 1) / 4 in whole numbers, as one falls before the fifth, ninth and
// thirteenth worker: 8 workers give 1, 9 give 2.
struct PauseCase {
    int workers;
    int pauses;
};
class CpuMultiThreadPauses : public ::testing::TestWithParam<PauseCase> {};
TEST_P(CpuMultiThreadPauses, PauseBeforeEveryFourthWorker) {
    // Shared ownership keeps the counter alive for as long as a worker holds a copy of the hook,
    // and the atomic lets workers on several threads count at once.
    auto started = std::make_shared<std::atomic<int>>(0);
    std::vector<int> startedAtPause;
    std::vector<std::chrono::milliseconds> delays;
    CpuWorkHooks hooks;
    hooks.work = [started](std::chrono::milliseconds time) -> std::int64_t {
        ++*started;
        // Returning the time it was given lets the sum prove that the workers received
        // multiThreadTime: 5 workers give 5 × 7 = 35.
        return time.count();
    };
    // The delays go into a plain vector without a lock, so this relies on pauses being requested
    // one at a time.
    hooks.pause = [&](std::chrono::milliseconds delay) {
        delays.push_back(delay);
        return noPause();
    };
    WorkloadSizes sizes = smallWorkloadSizes();
    sizes.multiThreadTime = 7ms;
    sizes.workerPause = 150ms;

    EXPECT_EQ(await(_cpuMultiThread(GetParam().workers, sizes, hooks)), 7 * GetParam().workers);
    EXPECT_EQ(int(delays.size()), GetParam().pauses);
    for (const auto delay : delays) EXPECT_EQ(delay, 150ms);
    EXPECT_EQ(started->load(), GetParam().workers);
}
INSTANTIATE_TEST_SUITE_P(Workers, CpuMultiThreadPauses,
                         ::testing::Values(PauseCase{1, 0}, PauseCase{4, 0}, PauseCase{5, 1}, PauseCase{8, 1},
                                           PauseCase{9, 2}, PauseCase{13, 3}),
                         [](const auto& info) { return "Workers" + std::to_string(info.param.workers); });

TEST(CpuMultiThread, AFailingWorkerCountsZeroAndTheOthersStill) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    CpuWorkHooks hooks;
    hooks.work = [calls](std::chrono::milliseconds) -> std::int64_t {
        // Picks the second call to arrive, whichever worker that is. The total does not depend on
        // it: four of five workers return 100, giving 400.
        if (++*calls == 2) throw std::bad_alloc();
        return 100;
    };
    hooks.pause = [](std::chrono::milliseconds) { return noPause(); };
    EXPECT_EQ(await(_cpuMultiThread(5, smallWorkloadSizes(), hooks)), 400);
}

TEST(CpuMultiThread, RealWorkersSumWholeCycles) {
    const std::int64_t sum = await(_cpuMultiThread(3, smallWorkloadSizes()));
    EXPECT_GE(sum, 3 * kOperationsPerCycle);
    // A sum of whole cycles is itself whole; a remainder would mean a partial cycle or a lost
    // update.
    EXPECT_EQ(sum % kOperationsPerCycle, 0);
}

// --- Memory ---
TEST(RamStress, MeasuresThroughputAndLatency) {
    const RamFigures figures = await(_ramStress(smallWorkloadSizes()));
    EXPECT_GT(figures.throughputMBs, 0.0);
    EXPECT_GT(figures.latencyNs, 0.0);
    // A zero duration would divide to infinity, which still passes the greater-than check above.
    EXPECT_TRUE(std::isfinite(figures.throughputMBs));
}

TEST(RamStress, XorPassWritesTheDocumentedBytes) {
    // More than two periods of the 256-value key and not a multiple of it, so both the wrap and an
    // uneven tail are covered.
    std::vector<std::uint8_t> source(600), target(600);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 37);
    _ramXorPass(source.data(), target.data(), source.size(), 3);
    // The key is 3 + j: it reaches 255 at index 252 and wraps to 0 at 253. Index 599 is the last
    // byte, with key 602 mod 256 = 90.
    for (std::size_t j : {std::size_t(0), std::size_t(252), std::size_t(253), std::size_t(599)})
        EXPECT_EQ(target[j], std::uint8_t(source[j] ^ ((3 + j) % 256))) << j;
}

TEST(RamStress, BuffersThatCannotBeAllocatedFailTheWorkload) {
    WorkloadSizes sizes = smallWorkloadSizes();
    // 2^62 on a 64-bit system: a power of two, so it passes the size check and fails at the
    // allocation. The two failures have unrelated exception types, which keeps them apart.
    sizes.ramBufferBytes = std::size_t(1) << (sizeof(std::size_t) * 8 - 2);
    EXPECT_THROW(await(_ramStress(sizes)), std::runtime_error);
    sizes.ramBufferBytes = 1000;  // not a power of two
    EXPECT_THROW(await(_ramStress(sizes)), std::invalid_argument);
}

TEST(RamArena, KeepsItsBuffersFromOnePassToTheNextAndEachPassStartsAlike) {
    const WorkloadSizes sizes = smallWorkloadSizes();
    const std::size_t n = sizes.ramBufferBytes;
    // A single pass on a fresh arena gives the reference contents. They are copied out, to be
    // compared with an arena that has been through two passes.
    RamArena fresh;
    _ramWork(sizes, fresh);
    const std::vector<std::uint8_t> expected(fresh.target(), fresh.target() + n);

    const auto kept = std::make_shared<RamArena>();
    const RamFigures first = await(_ramStress(sizes, kept));
    // Must hold before the pointers are taken, as the rest of the test reads through them.
    ASSERT_TRUE(kept->holds(n));
    const std::uint8_t* const source = kept->source();
    const std::uint8_t* const target = kept->target();
    const RamFigures second = await(_ramStress(sizes, kept));
    // Unchanged addresses show that the second pass used the buffers already there.
    EXPECT_EQ(kept->source(), source);
    EXPECT_EQ(kept->target(), target);
    EXPECT_GT(first.throughputMBs, 0.0);
    EXPECT_GT(second.latencyNs, 0.0);
    // What the second pass left is what a pass on fresh buffers leaves: nothing of the first carries over.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), kept->target()));

    await(_releaseRamArena(kept));
    EXPECT_FALSE(kept->holds(n));
    EXPECT_EQ(kept->source(), nullptr);
    await(_releaseRamArena(kept));  // twice: nothing left to give back
    await(_releaseRamArena(nullptr));
}

TEST(RamArena, AnotherSizeMapsBuffersOfThatSize) {
    WorkloadSizes sizes = smallWorkloadSizes();
    RamArena arena;
    _ramWork(sizes, arena);
    // Four times a power of two is still one, so the new size is valid.
    sizes.ramBufferBytes *= 4;
    const RamFigures figures = _ramWork(sizes, arena);
    EXPECT_TRUE(arena.holds(sizes.ramBufferBytes));
    // An arena holds exactly one size; a larger buffer does not count as holding a smaller one.
    EXPECT_FALSE(arena.holds(sizes.ramBufferBytes / 4));
    EXPECT_GT(figures.throughputMBs, 0.0);
}

TEST(RamArena, BuffersThatCannotBeMappedLeaveTheArenaEmpty) {
    WorkloadSizes sizes = smallWorkloadSizes();
    const auto arena = std::make_shared<RamArena>();
    // A successful pass first, so that there are old buffers which the failed one must not leave
    // behind under their old size.
    await(_ramStress(sizes, arena));
    sizes.ramBufferBytes = std::size_t(1) << (sizeof(std::size_t) * 8 - 2);
    EXPECT_THROW(await(_ramStress(sizes, arena)), std::runtime_error);
    EXPECT_FALSE(arena->holds(smallWorkloadSizes().ramBufferBytes));
    EXPECT_EQ(arena->source(), nullptr);
}

// --- Disk ---
class DiskStress : public testing::TempHomeTest {
protected:
    void SetUp() override {
        // Every platform's name for the temporary folder points into the test's home.
        for (const char* name : {"TMPDIR", "TMP", "TEMP"}) _env.set(name, home.temp());
    }
    // Looks for files as well as folders, hidden ones included, so that nothing with the
    // benchmark's prefix escapes the check.
    QStringList leftovers() const {
        return QDir(home.temp())
            .entryList({QStringLiteral("vantrel_diskbench_*")}, QDir::AllEntries | QDir::Hidden);
    }
    testing::ScopedEnv _env;
};

TEST_F(DiskStress, MeasuresAndLeavesNoFolder) {
    const DiskFigures figures = await(_diskStress(smallWorkloadSizes()));
    EXPECT_GT(figures.readMBs, 0.0);
    EXPECT_GT(figures.writeMBs, 0.0);
    EXPECT_GT(figures.iops, 0);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u',').toStdString();
}

TEST_F(DiskStress, WorkWritesTheFilesAndTimesEveryPhase) {
    const QString dir = home.root() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(dir));
    const DiskTimings timings = _diskWork(dir, smallWorkloadSizes());
    // Phases too quick to measure must still report a millisecond, since the rates are computed
    // from these timings.
    for (const double seconds :
         {timings.sequentialWrite, timings.sequentialRead, timings.smallWrites, timings.randomReads})
        EXPECT_GE(seconds, 0.001);
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/bench.bin")).size(), qint64(1) << 20);
    // However many small writes are made, the file stays one block long.
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/iops_write.bin")).size(), 4096);
    QFile arena(dir + QStringLiteral("/arena.bin"));
    ASSERT_TRUE(arena.open(QIODevice::ReadOnly));
    const QByteArray bytes = arena.readAll();
    ASSERT_EQ(bytes.size(), 16 * 4096);
    EXPECT_EQ(std::uint8_t(bytes[0]), 0x5A);
    // Byte i is the low byte of i xor 0x5A. Index 0x15A gives 0x100, so 0, and lies past the first
    // 256 bytes, where the pattern has begun to repeat.
    EXPECT_EQ(std::uint8_t(bytes[0x15A]), std::uint8_t(0x15A ^ 0x5A));
}

// The sequential file is one piece written again and again, the last one cut short: whatever the piece
// size, the file holds byte i = (i × 31) mod 256 over its whole length.
class DiskPieces : public testing::TempHomeTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(DiskPieces, LayTheWholeFileDown) {
    const QString dir = home.root() + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(dir));
    WorkloadSizes sizes = smallWorkloadSizes();
    // The sizes used are multiples of 4096 and so of 256, the period of the pattern; that is why
    // repeating one piece continues it without a seam.
    sizes.diskPieceBytes = GetParam();
    _diskWork(dir, sizes);
    QFile bench(dir + QStringLiteral("/bench.bin"));
    ASSERT_TRUE(bench.open(QIODevice::ReadOnly));
    const QByteArray bytes = bench.readAll();
    ASSERT_EQ(std::size_t(bytes.size()), sizes.diskFileBytes);
    // Mismatches are counted and reported once, as a check per byte could print a million
    // failures.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < std::size_t(bytes.size()); ++i)
        if (std::uint8_t(bytes[qsizetype(i)]) != std::uint8_t(i * 31)) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DiskPieces,
                         ::testing::Values(std::size_t(4096),       // one block at a time
                                           std::size_t(96 * 1024),  // ten pieces and a shorter one
                                           std::size_t(1) << 20,    // the file in one piece
                                           std::size_t(4) << 20));  // a piece larger than the file

TEST_F(DiskStress, FolderThatCannotBeMadeRaises) {
    // A plain file cannot contain a folder, not even for root, where permission bits would not
    // help.
    const QString notAFolder = home.file(QStringLiteral("plain-file"), "x");
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) _env.set(name, notAFolder);
    // Failing to create the folder raises, unlike a failure inside it, which gives zero figures.
    EXPECT_THROW(await(_diskStress(smallWorkloadSizes())), std::runtime_error);
}

TEST_F(DiskStress, AFailureInsideGivesZerosAndLeavesNoFolder) {
    // Sizes that are not whole blocks: the worker fails before it writes anything.
    for (const auto& spoil : std::vector<std::function<void(WorkloadSizes&)>>{
             [](WorkloadSizes& s) { s.arenaBytes = 1000; },
             [](WorkloadSizes& s) { s.diskFileBytes = 1000; },
             [](WorkloadSizes& s) { s.diskPieceBytes = 4096 + 512; },
             [](WorkloadSizes& s) { s.diskPieceBytes = 0; },
         }) {
        WorkloadSizes sizes = smallWorkloadSizes();
        // 4608 is a multiple of 512 but not of a 4096-byte block. A piece size of 0 needs its own
        // check, since 0 divides evenly by the block size.
        spoil(sizes);
        EXPECT_EQ(await(_diskStress(sizes)), DiskFigures{});
        EXPECT_TRUE(leftovers().isEmpty());
    }
}

#ifndef _WIN32
// Tests run as root in CI, where permission bits stop nothing: a file-size limit refuses the writes
// instead, for root as for anyone.
TEST_F(DiskStress, FilesThatCannotBeWrittenGiveZerosAndLeaveNoFolder) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // returns an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered, so it can be raised again without privileges. 64 KiB is well
    // short of the 1 MiB sequential file.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const DiskFigures figures = await(_diskStress(smallWorkloadSizes()));
    // Restored before the checks because the limit covers the whole process, including later
    // tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(figures, DiskFigures{});
    EXPECT_TRUE(leftovers().isEmpty());
}
#endif

// The sequential file's writer, on its own.
class UncachedWriterTest : public testing::TempHomeTest {
protected:
    QString path() const { return home.root() + QStringLiteral("/written.bin"); }
};

TEST_F(UncachedWriterTest, ReplacesTheFileWithThePiecesAppended) {
    home.file(QStringLiteral("written.bin"), QByteArray(64 * 1024, 'x'));  // longer than what follows
    platform::AlignedBuffer piece(2 * platform::kUncachedBlock);
    // 251 does not divide a power of two, so the two blocks of a piece differ and a swapped or
    // repeated block would show.
    for (std::size_t i = 0; i < piece.size(); ++i) piece.data()[i] = char(i % 251);
    {
        // Asks for three pieces but writes two and a half: the file must end where the data ends,
        // not at the space requested. The scope closes the writer before the file is read.
        platform::UncachedWriter writer(path(), 3 * piece.size());
        writer.append(piece.data(), piece.size());
        writer.append(piece.data(), piece.size());
        writer.append(piece.data(), platform::kUncachedBlock);
        writer.finish();
    }
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray one(piece.data(), qsizetype(piece.size()));
    EXPECT_EQ(bytes, one + one + one.left(qsizetype(platform::kUncachedBlock)));
}

TEST_F(UncachedWriterTest, AFolderThatIsNotThereRaises) {
    EXPECT_THROW(platform::UncachedWriter(home.root() + QStringLiteral("/missing/written.bin"), 4096),
                 platform::UncachedFileError);
}

#ifndef _WIN32
// The space is there before the first byte is written: a volume without room fails at once, not
// halfway through the timed writes.
TEST_F(UncachedWriterTest, ReservesTheSpaceBeforeWriting) {
    constexpr std::uint64_t kReserved = std::uint64_t(1) << 20;
    platform::UncachedWriter writer(path(), kReserved);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    // The reservation must not show in the length: the file is still empty while its blocks are
    // already allocated.
    EXPECT_EQ(info.st_size, 0);
    // Linux counts st_blocks in units of 512 bytes, whatever the file system's block size. It may
    // allocate more than was asked.
    EXPECT_GE(std::uint64_t(info.st_blocks) * 512, kReserved);
}

// As for root the permission bits stop nothing, a file-size limit stands for a full volume.
TEST_F(UncachedWriterTest, AWriteThatFindsNoRoomRaises) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    platform::AlignedBuffer piece(std::size_t(128) * 1024);
    // The error may come from the constructor, append or finish, and counts either way. It is
    // noted in a flag so that the limit is restored before anything is reported.
    bool raised = false;
    try {
        platform::UncachedWriter writer(path(), piece.size());
        writer.append(piece.data(), piece.size());
        writer.finish();
    } catch (const platform::UncachedFileError&) {
        raised = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(raised);
}
#endif

TEST(DiskRandomReads, StayOnBlocksInsideTheArena) {
    // The arena has 2,097,152 / 4096 = 512 blocks, as many as there are reads.
    const std::vector<std::uint64_t> offsets = _randomReadOffsets(512, 2'097'152);
    ASSERT_EQ(offsets.size(), 512u);
    std::set<std::uint64_t> distinct;
    for (const std::uint64_t offset : offsets) {
        EXPECT_EQ(offset % 4096, 0u);
        EXPECT_LT(offset, 2'097'152u);
        distinct.insert(offset);
    }
    // 512 even draws from 512 blocks would hit about 324 different ones, so 200 leaves a wide
    // margin.
    EXPECT_GT(distinct.size(), 200u);  // spread over the file, not one block read again
    // The first step of the generator from 0x12345678: (0x12345678 × 1664525 + 1013904223) mod 2^32.
    const std::uint32_t first = 0x12345678u * 1664525u + 1013904223u;
    // The lowest bit is dropped because in a generator modulo 2^32 it merely alternates. The low
    // ten bits of the first step are 887; shifted they give block 443, offset 1,814,528.
    EXPECT_EQ(offsets[0], std::uint64_t((first >> 1) & 511) * 4096);
}

// Whether the sequential read could bypass the system's cache, by where the files lie: the result
// must say when the read came from the cache instead of claiming the disk's speed. A file system kept
// in memory (tmpfs, which refuses O_DIRECT before Linux 6.6 and accepts it but reads no device since)
// stands for a system that ignores the request (Wine does the same whatever the folder).
struct CacheCase {
    const char* name;
    bool inMemoryFolder;  // a tmpfs folder, else one in the test's home
};

bool underWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and Windows' own does not. The library is loaded in every
    // process, so no load is needed.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

bool onTmpfs(const QString& folder) {
#ifdef _WIN32
    (void)folder;
    return false;
#else
    struct statfs info {};
    // A folder that cannot be queried counts as not on tmpfs, so a missing /dev/shm leads to a
    // skip.
    return ::statfs(QFile::encodeName(folder).constData(), &info) == 0 && info.f_type == TMPFS_MAGIC;
#endif
}

class DiskReadCache : public testing::TempHomeTest, public ::testing::WithParamInterface<CacheCase> {
protected:
    void SetUp() override {
        if (GetParam().inMemoryFolder) {
#ifdef _WIN32
            GTEST_SKIP() << "Windows has no folder that refuses uncached reads";
#else
            if (!onTmpfs(QStringLiteral("/dev/shm"))) GTEST_SKIP() << "no tmpfs at /dev/shm";
            // Held by the fixture because the folder is deleted along with this object, and the
            // test body still needs it.
            _memory = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vantrel-cache-XXXXXX"));
            ASSERT_TRUE(_memory->isValid());
            folder = _memory->path();
#endif
        } else {
            folder = home.root() + QStringLiteral("/work");
            ASSERT_TRUE(QDir().mkpath(folder));
            // Here the expectation of an uncached read would be wrong, so the row is skipped
            // instead of failing.
            if (onTmpfs(folder)) GTEST_SKIP() << "the test's home is on tmpfs";
        }
    }
    bool expectedFromCache() const {
        return GetParam().inMemoryFolder || underWine();
    }

    QString folder;
    std::unique_ptr<QTemporaryDir> _memory;
};

TEST_P(DiskReadCache, TheReaderSaysWhetherTheSystemHonouredTheUncachedRead) {
    const QString path = folder + QStringLiteral("/read.bin");
    // Uncached reads need an aligned buffer and whole blocks, hence one block written and read
    // back from offset 0.
    platform::AlignedBuffer block(platform::kUncachedBlock);
    std::fill(block.data(), block.data() + block.size(), char(0x3C));
    platform::writeFileFlushed(path, block.data(), block.size());
    platform::UncachedReader reader(path, platform::ReadPattern::Sequential);
    EXPECT_EQ(reader.bypassesCache(), !expectedFromCache());
    ASSERT_EQ(reader.readAt(0, block.data(), block.size()), block.size());
    EXPECT_EQ(block.data()[17], char(0x3C));
}

TEST_P(DiskReadCache, TheWorkloadMarksAReadTheCacheServed) {
    const DiskTimings timings = _diskWork(folder, smallWorkloadSizes());
    EXPECT_EQ(timings.readFromCache, expectedFromCache());
    const DiskFigures figures = _diskFigures(timings, smallWorkloadSizes());
    // The mark must survive the step from timings to figures, and the read rate is still reported
    // beside it.
    EXPECT_EQ(figures.readFromCache, expectedFromCache());
    EXPECT_GT(figures.readMBs, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Folders, DiskReadCache,
                         ::testing::Values(CacheCase{"OnTheDisk", false}, CacheCase{"InMemory", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DiskRates, ComputeRatesFromTheTimings) {
    // The default sizes, not the small ones: both rates stand for the same amount of data, 768 ×
    // 0.5 = 1536 × 0.25 = 384, so changing the default file size changes them.
    WorkloadSizes sizes;
    const DiskFigures figures = _diskFigures(DiskTimings{0.5, 0.25, 2.048, 0.256}, sizes);
    EXPECT_DOUBLE_EQ(figures.writeMBs, 768.0);
    EXPECT_DOUBLE_EQ(figures.readMBs, 1536.0);
    EXPECT_EQ(figures.iops, 1400);  // 2000 × 0.6 + 500 × 0.4
}

}  // namespace
}  // namespace vantrel::BenchmarkService
