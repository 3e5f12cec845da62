// The benchmark's workloads at full size beside the tools that measure the same thing, and the UI
// thread during a full run:
// - memory: the copy loop of _ramStress alone against `mbw -t1` (its "dumb" copy loop) on 512 MiB
//   arrays, then the whole memory workload (throughput and latency) with its spread;
// - disk: the four timed phases of _diskStress (sequential write and uncached read of 384 MiB, 1,024
//   flushed 4 KiB writes, 512 uncached random 4 KiB reads) against fio jobs with the same patterns
//   (the .fio files beside this one);
// - processor: how the multi-thread workload scales over the single-thread one at k workers, against
//   `sysbench cpu` at 1 and k threads;
// - a full runFullBenchmark (Windows sources give nothing here) into the Documents history, with a 1 ms
//   heartbeat timer on the UI thread: the longest gap between two beats is the longest stall;
// - memory mapping: what mapping and returning the memory workload's buffers costs the process's other
//   threads, the workload's way and the old one, beside an idle process.
//
// Run: bench/benchmark/bench_benchmark.sh [runs=5] [--skip-run] [--only=memory,disk,cpu,mapping,run]
#include "app/common/json.h"
#include "app/platform/bulk_memory.h"
#include "app/platform/thread_priority.h"
#include "app/platform/uncached_file.h"
#include "app/services/benchmark/benchmark_history.h"
#include "app/services/benchmark/benchmark_run.h"
#include "app/services/benchmark/benchmark_scores.h"
#include "app/services/benchmark/benchmark_workloads.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace vantrel;
using namespace vantrel::BenchmarkService;

constexpr double kGoalRatio = 0.10;  // within 10 % of the reference
constexpr double kGoalSpread = 3.0;  // percent, max - min over the median
constexpr double kGoalStallMs = 16.0;

struct Stat {
    double median = 0, min = 0, max = 0;
    double spreadPercent() const { return median > 0 ? (max - min) / median * 100.0 : 0.0; }
};

Stat stat(std::vector<double> values) {
    Stat s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const std::size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

// A gap between two 1 ms beats, less the beat itself. A beat can come a little under 1 ms after the
// one before (the timer's and the clock's rounding): that is no stall, not a negative one.
double stallMsOf(qint64 gapNs) {
    return std::max(0.0, double(gapNs) / 1e6 - 1.0);
}

double secondsOf(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e9;
}

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

bool haveTool(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

QByteArray runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess tool;
    if (!env.isEmpty()) tool.setProcessEnvironment(env);
    tool.start(program, args);
    tool.waitForFinished(-1);
    return tool.readAllStandardOutput();
}

// One line: our figure and the reference's, each measured right after the other in every run (the
// machine's load drifts between runs), and the median of the per-run ratios against the goal.
void compare(const char* what, const char* unit, const std::vector<double>& ours,
             const std::vector<double>& reference, const char* referenceName) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(ours.size(), reference.size()); ++i)
        if (reference[i] > 0) ratios.push_back(ours[i] / reference[i]);
    const Stat o = stat(ours), r = stat(reference), q = stat(ratios);
    const bool ok = !ratios.empty() && std::abs(q.median - 1.0) <= kGoalRatio;
    std::printf(
        "%-26s %10.1f %-6s (spread %5.1f %%)   %-16s %10.1f %-6s (spread %5.1f %%)   ratio %.2f (%.2f-%.2f)  "
        "goal 0.90-1.10 %s%s\n",
        what, o.median, unit, o.spreadPercent(), referenceName, r.median, unit, r.spreadPercent(), q.median,
        q.min, q.max, ok ? "OK" : "MISS", o.spreadPercent() <= kGoalSpread ? "" : "  (spread above 3 %)");
}

void spreadLine(const char* what, const char* unit, const Stat& s) {
    std::printf("%-26s %10.1f %-6s (min %.1f, max %.1f, spread %.1f %%; goal <= 3 %%: %s)\n", what, s.median,
                unit, s.min, s.max, s.spreadPercent(), s.spreadPercent() <= kGoalSpread ? "OK" : "MISS");
}

// --- Memory ---
void benchMemory(int runs) {
    std::printf("\n== memory (512 MiB arrays) ==\n");
    constexpr std::size_t kBytes = std::size_t(512) << 20;
    // The workload's own kind of memory, mapped before the clock (as mbw's arrays are).
    auto source = std::make_unique<platform::BulkMemory>(kBytes);
    auto target = std::make_unique<platform::BulkMemory>(kBytes);
    for (std::size_t i = 0; i < kBytes; ++i) source->data()[i] = std::uint8_t(i * 37);
    const bool haveMbw = haveTool("mbw");
    if (!haveMbw) std::printf("(mbw is not installed: run bench/benchmark/bench_benchmark.sh)\n");
    std::vector<double> copy, mbw;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        _ramXorPass(source->data(), target->data(), kBytes, run);
        copy.push_back(512.0 / secondsOf(clock));
        if (!haveMbw) continue;
        // "0\tMethod: DUMB\tElapsed: 0.12\tMiB: 512.00000\tCopy: 4147.449 MiB/s", then "AVG\t...".
        const QString out = QString::fromUtf8(
            runTool(QStringLiteral("mbw"), {QStringLiteral("-q"), QStringLiteral("-t1"), QStringLiteral("-n"),
                                            QStringLiteral("1"), QStringLiteral("512")}));
        static const QRegularExpression line(QStringLiteral(R"(^0\t.*Copy:\s*([0-9.]+) MiB/s)"),
                                             QRegularExpression::MultilineOption);
        mbw.push_back(line.match(out).captured(1).toDouble());
    }
    compare("copy loop", "MiB/s", copy, mbw, "mbw -t1");
    source.reset();
    target.reset();

    std::vector<double> throughput, latency;
    for (int run = 0; run < runs; ++run) {
        const RamFigures figures = _ramWork(WorkloadSizes{});
        throughput.push_back(figures.throughputMBs);
        latency.push_back(figures.latencyNs);
    }
    spreadLine("memory workload", "MB/s", stat(throughput));
    spreadLine("memory latency", "ns", stat(latency));
}

// --- Disk ---
struct FioFigures {
    double mibPerSecond = 0;
    double iops = 0;
};

FioFigures runFio(const QString& job, const QString& folder, bool reads, const QString& iolog = {},
                  const QString& file = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTREL_FIO_DIR"), folder);
    if (!iolog.isEmpty()) env.insert(QStringLiteral("VANTREL_FIO_IOLOG"), iolog);
    if (!file.isEmpty()) env.insert(QStringLiteral("VANTREL_FIO_FILE"), file);
    const QByteArray out =
        runTool(QStringLiteral("fio"),
                {QStringLiteral("--output-format=json"), QStringLiteral(VANTREL_FIO_JOBS "/") + job}, env);
    const std::optional<Json> json = parseJson(out);
    FioFigures figures;
    if (!json) return figures;
    const Json* jobs = jsonArray(*json, "jobs");
    if (!jobs || jobs->empty()) return figures;
    const Json* side = jsonObject((*jobs)[0], reads ? "read" : "write");
    if (!side) return figures;
    figures.mibPerSecond = jsonNumber(*side, "bw_bytes").value_or(0) / 1048576.0;
    figures.iops = jsonNumber(*side, "iops").value_or(0);
    return figures;
}

// The workload's random-read file and a fio log replaying its reads, offset for offset; the log's path.
QString writeRandomReadLog(const QString& folder, const WorkloadSizes& sizes) {
    const QString arena = folder + QStringLiteral("/arena.bin");
    std::vector<char> bytes(sizes.arenaBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(std::uint8_t(i ^ 0x5A));
    platform::writeFileFlushed(arena, bytes.data(), bytes.size());
    QString log = QStringLiteral("fio version 2 iolog\n%1 add\n%1 open\n").arg(arena);
    for (const std::uint64_t offset : _randomReadOffsets(sizes.randomReads, sizes.arenaBytes))
        log += QStringLiteral("%1 read %2 4096\n").arg(arena).arg(offset);
    log += QStringLiteral("%1 close\n").arg(arena);
    QString path = folder + QStringLiteral("/random_reads.log");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(log.toUtf8()) < 0) return {};
    return path;
}

// The workload's sequential read done again on the file it wrote, the workload's way (flushed and
// dropped from the cache, read straight from the device in pieces of the same size); MiB/s. Read after
// fio's, it shows what the order of the two reads does to the figures.
double rereadSequential(const QString& path, const WorkloadSizes& sizes) {
    platform::AlignedBuffer piece(std::min(sizes.diskPieceBytes, sizes.diskFileBytes));
    platform::dropFileFromCache(path);
    QElapsedTimer clock;
    clock.start();
    platform::UncachedReader reader(path, platform::ReadPattern::Sequential);
    std::size_t done = 0;
    while (done < sizes.diskFileBytes) {
        const std::size_t got =
            reader.readAt(done, piece.data(), std::min(piece.size(), sizes.diskFileBytes - done));
        if (got == 0) return 0;
        done += got;
    }
    return double(done) / 1048576.0 / secondsOf(clock);
}

void benchDisk(int runs) {
    std::printf("\n== disk (%s) ==\n", qPrintable(QDir::tempPath()));
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/bench-benchmark-XXXXXX"));
    if (!scratch.isValid()) {
        std::printf("cannot make a scratch folder\n");
        return;
    }
    const WorkloadSizes sizes;
    const bool fio = haveTool("fio");
    if (!fio) std::printf("(fio is not installed: run bench/benchmark/bench_benchmark.sh)\n");
    std::vector<double> write, read, small, random;
    std::vector<double> fioWrite, fioRead, fioSmall, fioRandom, fioAppends, reread;
    for (int run = 0; run < runs; ++run) {
        const QString folder = scratch.filePath(QStringLiteral("run%1").arg(run));
        QDir().mkpath(folder);
        const DiskTimings t = _diskWork(folder, sizes);
        write.push_back(384.0 / t.sequentialWrite);
        read.push_back(384.0 / t.sequentialRead);
        small.push_back(sizes.smallWrites / t.smallWrites);
        random.push_back(sizes.randomReads / t.randomReads);
        if (fio) {
            // fio reads the workload's own file, right after the workload's phases, then the workload's
            // reader reads it once more: same file, same extents, same way of dropping the cache.
            const QString bench = folder + QStringLiteral("/bench.bin");
            fioRead.push_back(runFio(QStringLiteral("seq_read.fio"), folder, true, {}, bench).mibPerSecond);
            reread.push_back(rereadSequential(bench, sizes));
        }
        QDir(folder).removeRecursively();
        if (!fio) continue;
        fioWrite.push_back(runFio(QStringLiteral("seq_write.fio"), scratch.path(), false).mibPerSecond);
        fioSmall.push_back(runFio(QStringLiteral("small_writes.fio"), scratch.path(), false).iops);
        const QString replay = scratch.filePath(QStringLiteral("replay"));
        QDir().mkpath(replay);
        fioRandom.push_back(
            runFio(QStringLiteral("random_reads.fio"), replay, true, writeRandomReadLog(replay, sizes)).iops);
        QDir(replay).removeRecursively();
        fioAppends.push_back(runFio(QStringLiteral("small_appends.fio"), scratch.path(), false).iops);
    }
    compare("sequential write", "MiB/s", write, fioWrite, "fio seq_write");
    compare("sequential read, uncached", "MiB/s", read, fioRead, "fio seq_read");
    compare("flushed 4 KiB writes", "op/s", small, fioSmall, "fio small_writes");
    compare("random 4 KiB reads", "op/s", random, fioRandom, "fio random_reads");
    std::printf("  beside them, not the same pattern: %.1f flushed 4 KiB appends/s to one open file (fio)\n",
                stat(fioAppends).median);
    compare("  the same read, after fio", "MiB/s", reread, fioRead, "fio seq_read");
}

// --- Processor ---
// At the workload's own priority (its workers run below normal): both then get the same share of a
// machine that other programs also use.
double sysbenchEventsPerSecond(int threads, int seconds) {
    const QString out = QString::fromUtf8(runTool(
        QStringLiteral("nice"),
        {QStringLiteral("-n"), QString::number(platform::kBelowNormalNiceStep), QStringLiteral("sysbench"),
         QStringLiteral("cpu"), QStringLiteral("--threads=%1").arg(threads),
         QStringLiteral("--time=%1").arg(seconds), QStringLiteral("run")}));
    static const QRegularExpression events(QStringLiteral(R"(events per second:\s*([0-9.]+))"));
    return events.match(out).captured(1).toDouble();
}

void benchCpu(int runs) {
    const int k = _workerCount(QThread::idealThreadCount());
    std::printf("\n== processor (%d logical processors, k = %d workers) ==\n", QThread::idealThreadCount(),
                k);
    const WorkloadSizes sizes;
    const bool sysbench = haveTool("sysbench");
    if (!sysbench) std::printf("(sysbench is not installed: run bench/benchmark/bench_benchmark.sh)\n");
    std::vector<double> single, multi, scaling, reference;
    for (int run = 0; run < runs; ++run) {
        const double s = double(QCoro::waitFor(_cpuSingleThread(sizes))) / 4.0;
        const double m = double(QCoro::waitFor(_cpuMultiThread(k, sizes))) / 6.0;
        single.push_back(s / 1e6);
        multi.push_back(m / 1e6);
        scaling.push_back(m / s);
        // The same times as the workloads: 4 s on one thread, 6 s on k.
        if (sysbench) reference.push_back(sysbenchEventsPerSecond(k, 6) / sysbenchEventsPerSecond(1, 4));
    }
    spreadLine("single thread", "Mop/s", stat(single));
    spreadLine("multi thread", "Mop/s", stat(multi));
    compare("scaling at k workers", "x", scaling, reference, "sysbench cpu");
}

// --- A full run, with the UI thread's heartbeat ---
QCoro::Task<> noScene(OneShotCompleter<GpuVisualMetrics> slot) {
    slot.complete(kNoGpuVisualMetrics);
    co_return;
}

// What the UI thread is doing: the phase the run reported last, and the longest single event handled
// (a timer, a queued call resuming the run, a slot), timed around its delivery.
QString gPhase = QStringLiteral("start");
bool gProbing = false;
struct LongestEvent {
    qint64 ns = 0;
    QByteArray receiver;
    int type = 0;
    QString phase;
};
LongestEvent gLongestEvent;

class ProbedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (!gProbing) return QCoreApplication::notify(receiver, event);
        // Read before the delivery: the receiver may be gone after it.
        const char* className = receiver->metaObject()->className();
        const int type = int(event->type());
        QElapsedTimer clock;
        clock.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        const qint64 ns = clock.nsecsElapsed();
        if (ns > gLongestEvent.ns) gLongestEvent = {ns, QByteArray(className), type, gPhase};
        return handled;
    }
};

// Nanoseconds on the monotonic clock, which every process of the machine shares.
qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The gaps of a loop sleeping 1 ms at a time that are worth a look (above 1.5 ms), each with the time it
// ended: the longest gap within any stretch of time can be read afterwards.
struct Gap {
    qint64 endNs = 0;
    qint64 lengthNs = 0;
};
using GapLog = std::vector<Gap>;
constexpr qint64 kLoggedGapNs = 1'500'000;

// The longest gap that overlaps [fromNs, toNs].
qint64 longestGapIn(const GapLog& log, qint64 fromNs, qint64 toNs) {
    qint64 longest = 0;
    for (const Gap& gap : log)
        if (gap.endNs >= fromNs && gap.endNs - gap.lengthNs <= toNs)
            longest = std::max(longest, gap.lengthNs);
    return longest;
}

void sleepingLoop(const std::function<bool()>& stopped, GapLog& log) {
    qint64 last = monotonicNs();
    while (!stopped()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const qint64 now = monotonicNs();
        if (now - last > kLoggedGapNs) log.push_back({now, now - last});
        last = now;
    }
}

// A process of its own that only sleeps 1 ms at a time: its gaps are what the machine's load costs a
// process that does nothing. The thread below shares the benchmark's memory map, so it also feels
// what the benchmark's own memory handling costs every thread of its process.
class ProcessControlBeat {
public:
    ProcessControlBeat() {
        if (::pipe(_stop) != 0 || ::pipe(_answer) != 0) return;
        _pid = ::fork();
        if (_pid == 0) {
            ::close(_stop[1]);
            ::close(_answer[0]);
            GapLog log;
            log.reserve(1 << 16);
            sleepingLoop(
                [this] {
                    pollfd stop{_stop[0], POLLIN, 0};
                    return ::poll(&stop, 1, 0) != 0;
                },
                log);
            const std::size_t bytes = log.size() * sizeof(Gap);
            for (std::size_t done = 0; done < bytes;) {
                const ssize_t n =
                    ::write(_answer[1], reinterpret_cast<const char*>(log.data()) + done, bytes - done);
                if (n <= 0) break;
                done += std::size_t(n);
            }
            ::_exit(0);
        }
        ::close(_stop[0]);
        ::close(_answer[1]);
    }
    bool started() const { return _pid > 0; }
    // Stops the process; its gaps.
    GapLog stop() {
        GapLog log;
        if (_pid <= 0) return log;
        ::close(_stop[1]);
        Gap gap;
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(_answer[0], reinterpret_cast<char*>(&gap) + got, sizeof gap - got);
            if (n <= 0) break;
            got += std::size_t(n);
            if (got == sizeof gap) {
                log.push_back(gap);
                got = 0;
            }
        }
        ::close(_answer[0]);
        ::waitpid(_pid, nullptr, 0);
        _pid = -1;
        return log;
    }

private:
    int _stop[2] = {-1, -1};
    int _answer[2] = {-1, -1};
    pid_t _pid = -1;
};

// A thread of the benchmark's process that only sleeps 1 ms at a time.
class ControlBeat {
public:
    ControlBeat() : _thread([this] { sleepingLoop([this] { return _stop.load(); }, _log); }) {}
    ~ControlBeat() { stop(); }
    // Stops the thread; its gaps.
    const GapLog& stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        return _log;
    }

private:
    std::atomic<bool> _stop{false};
    GapLog _log;
    std::thread _thread;
};

// What mapping and returning the memory workload's two 512 MiB buffers costs the other threads of the
// process, beside an idle process: the buffers as the workload takes them (BulkMemory), and as it took
// them before (zeroed `new[]`, returned with one `delete[]` each).
void benchMemoryMapping(int runs) {
    std::printf("\n== memory mapping (2 x 512 MiB), gaps of an idle thread and an idle process ==\n");
    constexpr std::size_t kBytes = std::size_t(512) << 20;
    ProcessControlBeat processControl;
    ControlBeat control;
    struct Step {
        const char* what;
        qint64 fromNs, toNs;
    };
    std::vector<Step> steps;
    const auto timed = [&steps](const char* what, const auto& work) {
        const qint64 from = monotonicNs();
        work();
        steps.push_back({what, from, monotonicNs()});
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<std::uint8_t[]> a, b;
        timed("new[] zeroed: map", [&] {
            a.reset(new std::uint8_t[kBytes]());
            b.reset(new std::uint8_t[kBytes]());
        });
        timed("new[] zeroed: return", [&] {
            a.reset();
            b.reset();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::unique_ptr<platform::BulkMemory> c, d;
        timed("BulkMemory: map", [&] {
            c = std::make_unique<platform::BulkMemory>(kBytes);
            d = std::make_unique<platform::BulkMemory>(kBytes);
        });
        timed("BulkMemory: return", [&] {
            c.reset();
            d.reset();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const bool processStarted = processControl.started();
    const GapLog processGaps = processControl.stop();
    const GapLog& threadGaps = control.stop();
    std::printf("  %-22s %9s %12s %13s\n", "", "time", "idle thread", "idle process");
    for (const Step& step : steps) {
        std::printf("  %-22s %6.1f ms %9.1f ms %10.1f ms\n", step.what, double(step.toNs - step.fromNs) / 1e6,
                    stallMsOf(longestGapIn(threadGaps, step.fromNs, step.toNs)),
                    processStarted ? stallMsOf(longestGapIn(processGaps, step.fromNs, step.toNs)) : -1.0);
    }
}

void benchRun() {
    std::printf("\n== full run (Windows sources give nothing here) ==\n");
    ProcessControlBeat processControl;
    ControlBeat control;
    QElapsedTimer beat;
    beat.start();
    qint64 last = 0;
    qint64 longest = 0;
    // The UI thread's own processor time between two beats: the work it did there, whatever the
    // machine's load made it wait besides.
    qint64 lastCpu = 0;
    qint64 longestCpu = 0;
    QString& phase = gPhase;
    QString longestPhase;
    // Each phase as the run reported it, with when it began and its longest stall.
    struct Phase {
        QString name;
        qint64 startNs = 0;  // monotonicNs()
        qint64 stallNs = 0;
    };
    std::vector<Phase> phases{{phase, monotonicNs(), 0}};
    QString longestCpuPhase;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = beat.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (now - last > longest) {
            longest = now - last;
            longestPhase = phase;
        }
        phases.back().stallNs = std::max(phases.back().stallNs, now - last);
        if (cpu - lastCpu > longestCpu) {
            longestCpu = cpu - lastCpu;
            longestCpuPhase = phase;
        }
        last = now;
        lastCpu = cpu;
    });
    heartbeat.start();
    gProbing = true;
    last = beat.nsecsElapsed();
    lastCpu = threadCpuNs();

    OneShotCompleter<GpuVisualMetrics> slot;
    auto progress = [&phase, &phases](const QString& text, double fraction) {
        phase = text;
        phases.push_back({text, monotonicNs(), 0});
        std::printf("  %3.0f %%  %s\n", fraction * 100, qPrintable(text));
        std::fflush(stdout);
    };
    QElapsedTimer total;
    total.start();
    const BenchmarkResult result = QCoro::waitFor(runFullBenchmark(
        slot.value(), [slot] { return noScene(slot); }, progress));
    heartbeat.stop();
    gProbing = false;
    const qint64 endNs = monotonicNs();
    const bool processStarted = processControl.started();
    const GapLog processGaps = processControl.stop();
    const GapLog& threadGaps = control.stop();
    std::printf("run: %.0f s, global %lld, cpu %lld, ram %lld, disk %lld, gpu %lld, stability %.1f\n",
                secondsOf(total), static_cast<long long>(result.cumulativeScore()),
                static_cast<long long>(result.cpuScore), static_cast<long long>(result.ramScore),
                static_cast<long long>(result.diskScore), static_cast<long long>(result.gpuScore),
                result.stabilityIndex);
    std::printf(
        "  single %lld, multi %lld (%lld workers), memory %.0f MB/s %.1f ns, disk read %.0f write %.0f MB/s "
        "%lld op/s\n",
        static_cast<long long>(result.cpuSingleThread), static_cast<long long>(result.cpuMultiThread),
        static_cast<long long>(result.cpuThreadsUsed), result.ramBandwidthMBs, result.ramLatencyNs,
        result.diskReadMBs, result.diskWriteMBs, static_cast<long long>(result.diskIops));
    if (result.isPartial()) {
        // The floor 100 stands in for these: no reading, and the global score above is not complete.
        std::printf("  partial result, not measured:%s%s%s%s\n", result.measured.cpu ? "" : " cpu",
                    result.measured.gpu ? "" : " gpu", result.measured.ram ? "" : " ram",
                    result.measured.disk ? "" : " disk");
    }
    std::printf("saved as %s in %s\n", qPrintable(result.id), qPrintable(_historyFile()));
    const double stallMs = stallMsOf(longest);
    std::printf("longest UI stall (1 ms heartbeat): %.1f ms during \"%s\"   goal < %.0f ms %s\n", stallMs,
                qPrintable(longestPhase), kGoalStallMs, stallMs < kGoalStallMs ? "OK" : "MISS");
    const double cpuMs = double(longestCpu) / 1e6;
    std::printf(
        "longest UI-thread work between two beats (its processor time): %.1f ms during \"%s\"   "
        "goal < %.0f ms %s\n",
        cpuMs, qPrintable(longestCpuPhase), kGoalStallMs, cpuMs < kGoalStallMs ? "OK" : "MISS");
    std::printf(
        "  beside it, the longest gap of an idle thread sleeping 1 ms at a time: %.1f ms (the machine's "
        "load)\n",
        stallMsOf(longestGapIn(threadGaps, 0, endNs)));
    if (processStarted)
        std::printf("  and of an idle process doing the same: %.1f ms\n",
                    stallMsOf(longestGapIn(processGaps, 0, endNs)));
    else
        std::printf("  (the idle process could not be started)\n");
    std::printf(
        "longest single event handled on the UI thread: %.2f ms (%s, event type %d) during \"%s\"   goal < "
        "%.0f ms %s\n",
        double(gLongestEvent.ns) / 1e6, gLongestEvent.receiver.constData(), gLongestEvent.type,
        qPrintable(gLongestEvent.phase), kGoalStallMs,
        double(gLongestEvent.ns) / 1e6 < kGoalStallMs ? "OK" : "MISS");
    std::printf("longest stall of each phase:   UI thread | idle thread | idle process\n");
    for (std::size_t i = 0; i < phases.size(); ++i) {
        const qint64 to = i + 1 < phases.size() ? phases[i + 1].startNs : endNs;
        std::printf("  %7.1f ms %7.1f ms %7.1f ms  %s\n", stallMsOf(phases[i].stallNs),
                    stallMsOf(longestGapIn(threadGaps, phases[i].startNs, to)),
                    processStarted ? stallMsOf(longestGapIn(processGaps, phases[i].startNs, to)) : -1.0,
                    qPrintable(phases[i].name));
    }
}

}  // namespace

int main(int argc, char** argv) {
    ProbedApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vantrel"));
    int runs = 5;
    bool skipRun = false;
    QStringList only;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--skip-run"))
            skipRun = true;
        else if (arg.startsWith(QLatin1String("--only=")))
            only = arg.mid(7).split(QLatin1Char(','));
        else
            runs = std::max(1, arg.toInt());
    }
    const auto wanted = [&only](const char* part) {
        return only.isEmpty() || only.contains(QLatin1String(part));
    };
    std::printf("bench_benchmark: %d runs each, load average %.2f at start\n", runs, loadAverage());
    std::fflush(stdout);
    if (wanted("memory")) benchMemory(runs);
    std::fflush(stdout);
    if (wanted("disk")) benchDisk(runs);
    std::fflush(stdout);
    if (wanted("cpu")) benchCpu(runs);
    std::fflush(stdout);
    if (wanted("mapping")) benchMemoryMapping(runs);
    std::fflush(stdout);
    if (wanted("run") && !skipRun) benchRun();
    std::printf("\nload average %.2f at the end\n", loadAverage());
    return 0;
}
