#include "app/services/benchmark/benchmark_workloads.h"

#include "app/common/async.h"
#include "app/common/worker_task.h"
#include "app/platform/thread_priority.h"
#include "app/platform/uncached_file.h"
#include "app/platform/user_folders.h"

#include <QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace vantrel::BenchmarkService {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1048576.0;
constexpr double kShortestSeconds = 0.001;
constexpr std::size_t kSmallBlock = platform::kUncachedBlock;

// Read at every cycle, so the compiler cannot do a cycle's work once for all cycles.
std::atomic<int> gPrimeLimit{45'000};
std::atomic<double> gMatrixOffset{0.0};
// Written after each loop: the results are needed, so the work that makes them is done.
std::atomic<double> gSink{0.0};

double secondsSince(Clock::time_point start) {
    return std::max(std::chrono::duration<double>(Clock::now() - start).count(), kShortestSeconds);
}

QCoro::Task<> timerPause(std::chrono::milliseconds delay) {
    co_await QCoro::sleepFor(delay);
}

using CpuWork = std::function<std::int64_t(std::chrono::milliseconds)>;

CpuWork workOf(const CpuWorkHooks& hooks) {
    return hooks.work ? hooks.work : CpuWork(&_heavyCpuWork);
}

// Plain function on purpose: GCC 12 mishandles a lambda written inside a coroutine's body. Below the
// interface's priority: the multi-thread test keeps all cores but one busy, and the interface thread
// must still get a core at once when anything else on the machine wants one too.
QCoro::Task<std::int64_t> startCpuWorker(CpuWork work, std::chrono::milliseconds time) {
    return onWorker([work = std::move(work), time] {
        return platform::belowNormalPriority([&work, time] { return work(time); });
    });
}

// A worker later than its limit is no longer awaited: it ends by itself when its work time is over,
// and it shares nothing with anyone.
QCoro::Task<std::int64_t> boundedCpuWorker(CpuWork work, std::chrono::milliseconds time,
                                           std::chrono::milliseconds limit) {
    try {
        const std::optional<std::int64_t> count =
            co_await waitAtMost(startCpuWorker(std::move(work), time), limit, "[Benchmark]");
        if (!count) qDebug().noquote() << "[Benchmark] a processor worker passed its limit: counted 0";
        co_return count.value_or(0);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Benchmark] a processor worker failed, counted 0:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[Benchmark] a processor worker failed, counted 0";
    }
    co_return 0;
}

// Mapped and zeroed before any clock starts (see BulkMemory for how it is mapped and given back).
void mapBuffer(std::optional<platform::BulkMemory>& buffer, std::size_t size) {
    buffer.reset();
    try {
        buffer.emplace(size);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("cannot allocate " + std::to_string(size) + " bytes for the memory test");
    }
}

// xorshift64*, seeded through splitmix64: cheap enough that the latency phase times the memory, not the
// generator.
class LatencyRandom {
public:
    explicit LatencyRandom(std::uint64_t seed) {
        std::uint64_t z = seed + 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        _state = (z ^ (z >> 31)) | 1;
    }
    // Uniform in 0..bound-1 for a bound below 2^32.
    std::uint64_t below(std::uint64_t bound) {
        _state ^= _state >> 12;
        _state ^= _state << 25;
        _state ^= _state >> 27;
        return (((_state * 2685821657736338717ULL) >> 32) * bound) >> 32;
    }

private:
    std::uint64_t _state;
};

DiskFigures diskWorkInFolder(const QString& folder, const WorkloadSizes& sizes) {
    DiskFigures figures;
    try {
        figures = _diskFigures(_diskWork(folder, sizes), sizes);
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Benchmark] disk test failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "[Benchmark] disk test failed";
    }
    if (!QDir(folder).removeRecursively()) qDebug().noquote() << "[Benchmark] could not remove" << folder;
    return figures;
}

QCoro::Task<DiskFigures> startDiskWorker(QString folder, WorkloadSizes sizes) {
    return onWorker([folder, sizes] { return diskWorkInFolder(folder, sizes); });
}

// Plain function on purpose: GCC 12 mishandles a lambda written inside a coroutine's body.
QCoro::Task<bool> releaseOnWorker(std::shared_ptr<RamArena> arena) {
    return onWorker([arena = std::move(arena)] {
        arena->release();
        return true;
    });
}

QString makeDiskFolder() {
    QTemporaryDir dir(QDir(UserFolders::temp()).filePath(QStringLiteral("vantrel_diskbench_XXXXXX")));
    if (!dir.isValid()) {
        throw std::runtime_error("cannot create the disk test folder in " +
                                 UserFolders::temp().toStdString() + ": " + dir.errorString().toStdString());
    }
    dir.setAutoRemove(false);
    return dir.path();
}

}  // namespace

std::int64_t _heavyCpuWork(std::chrono::milliseconds limit) {
    constexpr int kSide = 96;
    constexpr int kCells = kSide * kSide;
    std::vector<double> a(kCells), b(kCells), c(kCells);
    std::int64_t count = 0;
    double sink = 0.0;
    const Clock::time_point start = Clock::now();
    while (std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start) < limit) {
        const int primeLimit = gPrimeLimit.load(std::memory_order_relaxed);
        for (int i = 2; i < primeLimit; ++i) {
            for (int d = 2;; ++d) {
                if (d * d > i) {
                    ++count;
                    break;
                }
                if (i % d == 0) break;
            }
        }

        double x = 1.0;
        for (int i = 0; i < 110'000; ++i) {
            x = std::sin(x) * std::cos(x) + std::sqrt(std::fabs(x) + 1.0);
            ++count;
        }
        sink += x;

        const double offset = gMatrixOffset.load(std::memory_order_relaxed);
        for (int j = 0; j < kCells; ++j) {
            a[j] = j * 0.003 + 0.1 + offset;
            b[j] = j * 0.007 + 0.2;
        }
        std::fill(c.begin(), c.end(), 0.0);
        // Row by row, each cell summed over k in order: the same sums as the textbook loop, in an order
        // that walks memory forwards.
        for (int r = 0; r < kSide; ++r) {
            for (int k = 0; k < kSide; ++k) {
                const double left = a[r * kSide + k];
                for (int col = 0; col < kSide; ++col) c[r * kSide + col] += left * b[k * kSide + col];
            }
        }
        for (const double cell : c) sink += cell;
        count += kCells;

        for (int i = 0; i < 70'000; ++i) ++count;
    }
    gSink.store(sink, std::memory_order_relaxed);
    return count;
}

QCoro::Task<std::int64_t> _cpuSingleThread(WorkloadSizes sizes, CpuWorkHooks hooks) {
    co_return co_await boundedCpuWorker(workOf(hooks), sizes.singleThreadTime, sizes.workerLimit);
}

QCoro::Task<std::int64_t> _cpuMultiThread(int k, WorkloadSizes sizes, CpuWorkHooks hooks) {
    const CpuWork work = workOf(hooks);
    std::vector<QCoro::Task<std::int64_t>> running;
    for (int i = 0; i < k; ++i) {
        if (i > 0 && i % 4 == 0) {
            if (hooks.pause)
                co_await hooks.pause(sizes.workerPause);
            else
                co_await timerPause(sizes.workerPause);
        }
        running.push_back(boundedCpuWorker(work, sizes.multiThreadTime, sizes.workerLimit));
    }
    std::int64_t sum = 0;
    for (QCoro::Task<std::int64_t>& worker : running) sum += co_await std::move(worker);
    co_return sum;
}

void _ramXorPass(const std::uint8_t* source, std::uint8_t* target, std::size_t size, int pass) {
    // (pass + j) mod 256 repeats every 256 bytes: XOR whole 8-byte words with one 256-byte key, which
    // the compiler turns into plain vector loads and stores, as a copy loop.
    std::uint8_t keyBytes[256];
    for (int i = 0; i < 256; ++i) keyBytes[i] = std::uint8_t(pass + i);
    std::uint64_t key[32];
    std::memcpy(key, keyBytes, sizeof key);
    std::size_t j = 0;
    for (; j + 256 <= size; j += 256) {
        for (int k = 0; k < 32; ++k) {
            std::uint64_t word;
            std::memcpy(&word, source + j + 8 * k, 8);
            word ^= key[k];
            std::memcpy(target + j + 8 * k, &word, 8);
        }
    }
    for (; j < size; ++j) target[j] = source[j] ^ keyBytes[j & 255];
}

void RamArena::prepare(std::size_t bytes) {
    if (holds(bytes)) return;
    release();
    mapBuffer(_source, bytes);
    mapBuffer(_target, bytes);
}

void RamArena::release() {
    _source.reset();
    _target.reset();
}

RamFigures _ramWork(const WorkloadSizes& sizes) {
    RamArena arena;
    return _ramWork(sizes, arena);
}

RamFigures _ramWork(const WorkloadSizes& sizes, RamArena& arena) {
    const std::size_t n = sizes.ramBufferBytes;
    if (n < 256 || (n & (n - 1)) != 0 || sizes.ramPasses < 1 || sizes.ramAccesses < 1)
        throw std::invalid_argument("memory test sizes out of range");
    arena.prepare(n);
    std::uint8_t* const source = arena.source();
    std::uint8_t* const target = arena.target();
    // Every call starts from the same bytes; a kept target is overwritten by the first pass.
    for (std::size_t i = 0; i < n; ++i) source[i] = std::uint8_t(i * 37);

    RamFigures figures;
    Clock::time_point start = Clock::now();
    for (int pass = 0; pass < sizes.ramPasses; ++pass) {
        _ramXorPass(source, target, n, pass);
        for (std::size_t j = 0; j < n; j += 64) source[j] = target[j] ^ 0x5A;
    }
    figures.throughputMBs = double(sizes.ramPasses) * (double(n) / kMiB) / secondsSince(start);

    // Each address depends on the bytes read before it, so the reads cannot overlap.
    const std::uint64_t mask = n - 1;
    LatencyRandom random(42);
    std::uint64_t acc = 1;
    start = Clock::now();
    for (std::int64_t i = 0; i < sizes.ramAccesses; ++i) {
        const std::uint64_t r = random.below(n - 128);
        const std::uint64_t index = (((acc * 1315423911ULL) & 0xFFFFFFFFULL) ^ r) & mask;
        const std::uint64_t u = source[index];
        const std::uint64_t v = source[(index + 64) & mask];
        acc = ((acc * 8) ^ u ^ v) & 0x7FFFFFFFULL;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    figures.latencyNs = double(micros) * 1000.0 / double(sizes.ramAccesses);
    const std::size_t middle = n / 2;
    gSink.store(double(acc + target[middle]), std::memory_order_relaxed);
    return figures;
}

QCoro::Task<RamFigures> _ramStress(WorkloadSizes sizes, std::shared_ptr<RamArena> arena) {
    if (!arena) return onWorker([sizes] { return _ramWork(sizes); });
    return onWorker([sizes, arena = std::move(arena)] { return _ramWork(sizes, *arena); });
}

QCoro::Task<> _releaseRamArena(std::shared_ptr<RamArena> arena) {
    if (!arena) co_return;
    co_await releaseOnWorker(std::move(arena));
}

std::vector<std::uint64_t> _randomReadOffsets(int count, std::size_t arenaBytes) {
    const std::uint64_t blocks = std::max<std::uint64_t>(arenaBytes / kSmallBlock, 1);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(std::size_t(std::max(count, 0)));
    std::uint32_t state = 0x12345678u;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        offsets.push_back((std::uint64_t(state >> 1) % blocks) * kSmallBlock);
    }
    return offsets;
}

DiskTimings _diskWork(const QString& folder, const WorkloadSizes& sizes) {
    if (sizes.arenaBytes < kSmallBlock || sizes.arenaBytes % kSmallBlock != 0)
        throw std::invalid_argument("the random-read file must hold whole blocks");
    if (sizes.diskFileBytes < kSmallBlock || sizes.diskFileBytes % kSmallBlock != 0 ||
        sizes.diskPieceBytes < kSmallBlock || sizes.diskPieceBytes % kSmallBlock != 0)
        throw std::invalid_argument("the sequential file and its pieces must hold whole blocks");
    const QDir dir(folder);
    const QString bench = dir.filePath(QStringLiteral("bench.bin"));
    const QString small = dir.filePath(QStringLiteral("iops_write.bin"));
    const QString arena = dir.filePath(QStringLiteral("arena.bin"));
    DiskTimings timings;

    // Byte i of the file is (i × 31) mod 256, which repeats every 256 bytes: one piece of whole blocks,
    // written again and again, lays the file down. A piece of a few MiB, as disk tools write, keeps the
    // workload from filling (and the machine from mapping) hundreds of MiB of memory of its own.
    const std::size_t fileBytes = sizes.diskFileBytes;
    platform::AlignedBuffer piece(std::min(sizes.diskPieceBytes, fileBytes));
    for (std::size_t i = 0; i < piece.size(); ++i) piece.data()[i] = char(std::uint8_t(i * 31));
    Clock::time_point start = Clock::now();
    {
        platform::UncachedWriter writer(bench, fileBytes);
        for (std::size_t done = 0; done < fileBytes;) {
            const std::size_t size = std::min(piece.size(), fileBytes - done);
            writer.append(piece.data(), size);
            done += size;
        }
        writer.finish();
    }
    timings.sequentialWrite = secondsSince(start);

    // Read back into the same, already mapped piece: the read times the device, not page faults.
    platform::dropFileFromCache(bench);
    start = Clock::now();
    {
        platform::UncachedReader reader(bench, platform::ReadPattern::Sequential);
        std::size_t done = 0;
        while (done < fileBytes) {
            const std::size_t got =
                reader.readAt(done, piece.data(), std::min(piece.size(), fileBytes - done));
            if (got == 0) break;
            done += got;
        }
        if (done != fileBytes) throw std::runtime_error("bench.bin read back short");
        timings.readFromCache = !reader.bypassesCache();
    }
    timings.sequentialRead = secondsSince(start);

    const std::vector<char> block(kSmallBlock, char(0xAB));
    start = Clock::now();
    for (int i = 0; i < sizes.smallWrites; ++i) platform::writeFileFlushed(small, block.data(), block.size());
    timings.smallWrites = secondsSince(start);

    // Megabytes: an aligned buffer, mapped on its own (see AlignedBuffer).
    platform::AlignedBuffer arenaBytes(sizes.arenaBytes);
    for (std::size_t i = 0; i < arenaBytes.size(); ++i) arenaBytes.data()[i] = char(std::uint8_t(i ^ 0x5A));
    platform::writeFileFlushed(arena, arenaBytes.data(), arenaBytes.size());
    platform::dropFileFromCache(arena);
    const std::vector<std::uint64_t> offsets = _randomReadOffsets(sizes.randomReads, sizes.arenaBytes);
    platform::AlignedBuffer one(kSmallBlock);
    start = Clock::now();
    {
        platform::UncachedReader reader(arena, platform::ReadPattern::Random);
        for (const std::uint64_t offset : offsets) {
            if (reader.readAt(offset, one.data(), kSmallBlock) != kSmallBlock)
                throw std::runtime_error("arena.bin read short");
        }
    }
    timings.randomReads = secondsSince(start);
    return timings;
}

DiskFigures _diskFigures(const DiskTimings& timings, const WorkloadSizes& sizes) {
    const double megabytes = double(sizes.diskFileBytes) / kMiB;
    DiskFigures figures;
    figures.readMBs = megabytes / timings.sequentialRead;
    figures.writeMBs = megabytes / timings.sequentialWrite;
    figures.readFromCache = timings.readFromCache;
    figures.iops = std::llround(double(sizes.randomReads) / timings.randomReads * 0.6 +
                                double(sizes.smallWrites) / timings.smallWrites * 0.4);
    return figures;
}

QCoro::Task<DiskFigures> _diskStress(WorkloadSizes sizes) {
    const QString folder = makeDiskFolder();
    try {
        co_return co_await startDiskWorker(folder, sizes);
    } catch (...) {
        // Only a worker that never started gets here: the work itself swallows its failures.
        QDir(folder).removeRecursively();
        throw;
    }
}

}  // namespace vantrel::BenchmarkService
