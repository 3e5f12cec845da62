#pragma once

#include "app/platform/bulk_memory.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The four measured workloads of a benchmark run. Each runs its heavy part on background workers, so the
// interface stays responsive, and gives plain numbers; none keeps state between calls, except the memory
// buffers a run may hand the memory workload to keep from one pass to the next (RamArena). Sizes and times
// are parameters: a run uses the defaults, tests pass small ones.
namespace vantrel::BenchmarkService {

struct WorkloadSizes {
    std::chrono::milliseconds singleThreadTime{4000};
    std::chrono::milliseconds multiThreadTime{6000};    // per worker
    std::chrono::milliseconds workerLimit{15000};       // a processor worker later than this counts 0
    std::chrono::milliseconds workerPause{150};         // before every 4th multi-thread worker
    std::size_t ramBufferBytes = std::size_t(1) << 29;  // each of two buffers; a power of two, at least 256
    int ramPasses = 5;
    std::int64_t ramAccesses = 8'000'000;
    std::size_t diskFileBytes = 402'653'184;  // the sequential file, 384 MB; whole 4,096-byte blocks
    std::size_t diskPieceBytes = 8'388'608;   // written and read this much at a time; whole blocks
    int smallWrites = 1024;                   // of 4,096 bytes each
    int randomReads = 512;                    // of 4,096 bytes each
    std::size_t arenaBytes = 2'097'152;       // the random reads' file; a whole number of 4,096-byte blocks
};

// The processor workloads' work and pause, which tests replace. The work runs on a worker thread and
// must not touch anything of the caller's.
struct CpuWorkHooks {
    std::function<std::int64_t(std::chrono::milliseconds limit)> work;  // default: _heavyCpuWork
    std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;      // default: a timer
};

struct RamFigures {
    double throughputMBs = 0.0;  // 1 MB = 2^20 bytes
    double latencyNs = 0.0;      // per random access
};

// All zero when the worker failed: a disk that answered gives every figure above 0.
struct DiskFigures {
    double readMBs = 0.0;  // sequential, from the device (not the cache) unless readFromCache
    double writeMBs = 0.0;
    std::int64_t iops = 0;  // small writes and random reads together
    // The system did not honour the request to read past its cache (Wine, tmpfs): readMBs is the
    // cache's speed, not the device's.
    bool readFromCache = false;
    bool measured() const { return readMBs > 0 || writeMBs > 0 || iops > 0; }
    bool operator==(const DiskFigures&) const = default;
};

// Fixed work cycles until `limit` has passed, on the calling thread; the count of operations done.
// One cycle is 193,891 operations and the clock is read between cycles only, so every result is a
// whole number of cycles (0 for a limit of 0, at least one cycle for any other).
std::int64_t _heavyCpuWork(std::chrono::milliseconds limit);
inline constexpr std::int64_t kOperationsPerCycle = 193'891;

// One worker for singleThreadTime; 0 when it fails or outlives workerLimit.
QCoro::Task<std::int64_t> _cpuSingleThread(WorkloadSizes sizes = {}, CpuWorkHooks hooks = {});
// k workers for multiThreadTime each, started in groups of four workerPause apart; the sum of their
// counts, a failed or late worker counting 0. Never fails.
QCoro::Task<std::int64_t> _cpuMultiThread(int k, WorkloadSizes sizes = {}, CpuWorkHooks hooks = {});
// The memory workload's two buffers, mapped at the first pass that uses them and kept for the next
// ones: mapping 2 x 512 MiB anew at every pass stalls the process's other threads each time on some
// virtual machines (see BulkMemory). Only workers touch it; release() gives the memory back.
class RamArena {
public:
    // Buffers of `bytes` each, mapped now unless they already are at that size.
    void prepare(std::size_t bytes);
    std::uint8_t* source() { return _source ? _source->data() : nullptr; }
    std::uint8_t* target() { return _target ? _target->data() : nullptr; }
    bool holds(std::size_t bytes) const { return _source && _target && _source->size() == bytes; }
    void release();

private:
    std::optional<platform::BulkMemory> _source, _target;
};

// Throughput over two buffers, then the latency of dependent random reads. Raises when the worker
// fails, for instance when the buffers cannot be allocated. With an arena, the buffers are the
// arena's, kept for the next call; without one, the call maps its own and gives them back.
QCoro::Task<RamFigures> _ramStress(WorkloadSizes sizes = {}, std::shared_ptr<RamArena> arena = {});
// Gives the arena's memory back on a worker: unmapping it takes a few ms.
QCoro::Task<> _releaseRamArena(std::shared_ptr<RamArena> arena);
// Sequential write and uncached read of one file, small flushed writes, uncached random 4 KiB reads, in
// a fresh "vantrel_diskbench_" folder of the temporary folder that is gone afterwards. A failure inside
// the worker gives (0, 0, 0); a folder that cannot be made, or a worker that cannot start, raises.
QCoro::Task<DiskFigures> _diskStress(WorkloadSizes sizes = {});

// --- Parts, for tests and the benchmark program ---
// One throughput pass: target[j] = source[j] XOR ((pass + j) mod 256) over the whole buffers.
void _ramXorPass(const std::uint8_t* source, std::uint8_t* target, std::size_t size, int pass);
// The synchronous memory workload, as its worker runs it.
RamFigures _ramWork(const WorkloadSizes& sizes, RamArena& arena);
RamFigures _ramWork(const WorkloadSizes& sizes);
// The four timed phases of the disk workload, in seconds, each at least 0.001.
struct DiskTimings {
    double sequentialWrite = 0.0;
    double sequentialRead = 0.0;
    double smallWrites = 0.0;
    double randomReads = 0.0;
    bool readFromCache = false;  // the sequential read's file did not bypass the system's cache
};
// The synchronous disk workload on an existing folder, as its worker runs it; raises on any failure.
// The sequential file is written in pieces straight to the device into space reserved beforehand and
// flushed at the end, the flush within its time; it is read back in pieces of the same size.
DiskTimings _diskWork(const QString& folder, const WorkloadSizes& sizes);
DiskFigures _diskFigures(const DiskTimings& timings, const WorkloadSizes& sizes);
// The offsets of the random reads, in order.
std::vector<std::uint64_t> _randomReadOffsets(int count, std::size_t arenaBytes);

}  // namespace vantrel::BenchmarkService
