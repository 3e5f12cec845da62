// The process's resident memory around one benchmark run, as the benchmark tab runs it: the full
// runFullBenchmark (the workloads at full size, Windows sources giving nothing here), then the GPU scene
// full screen over a shown window. Printed: the figure before the run, the peak during it (sampled
// every 20 ms), when it ends, and at intervals up to a minute after, each with what it is made of
// (anonymous and file-backed pages, the C library's heap in use and free), and the goal: back within
// 30 MB of the figure before, 60 s after the end.
//
// Run (a display for the scene):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bin/bench_benchmark_memory
//       [--scene-seconds=30] [--after=60] [--no-scene] [--memory-only] [--runs=1] [--fail-save]
// --memory-only runs the memory workload alone (three passes over the same buffers, as a run does, then
// their release) instead of the whole run. --runs=N runs N full runs in a row (the figures after the last
// against the one before the first). --fail-save puts a file where the history's folder goes, so each
// run ends on an error at its last step, as a run that fails does: all it took is still held then.
#include "app/common/one_shot.h"
#include "app/platform/user_folders.h"
#include "app/services/benchmark/benchmark_history.h"
#include "app/services/benchmark/benchmark_run.h"
#include "app/services/benchmark/benchmark_workloads.h"
#include "app/widgets/gpu_scene/gpu_cinematic_benchmark.h"

#include <QApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace vantrel;
using namespace std::chrono_literals;

constexpr double kMiB = 1048576.0;
constexpr double kGoalMB = 30.0;

// One line of /proc/self/status in kB ("VmRSS:", "RssAnon:"...), 0 where there is none.
double statusKb(const QByteArray& status, const char* key) {
    const qsizetype at = status.indexOf(key);
    if (at < 0) return 0;
    const qsizetype from = at + qsizetype(qstrlen(key));
    const qsizetype end = status.indexOf('\n', from);
    return status.mid(from, end < 0 ? -1 : end - from).simplified().split(' ').value(0).toDouble();
}

// The resident pages of each mapped file, and of anonymous memory, from /proc/self/smaps, in MB.
std::map<QByteArray, double> residentByMapping() {
    std::map<QByteArray, double> resident;
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly)) return resident;
    QByteArray current;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.contains('-') &&
            !line.startsWith("Rss") && line.indexOf(':') > line.indexOf(' ')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            current = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArrayLiteral("[anonymous]");
        } else if (line.startsWith("Rss:")) {
            resident[current] += line.mid(4).simplified().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return resident;
}

// The anonymous mappings holding at least 1 MB, with their size: stacks, arenas, a driver's buffers.
void printLargeAnonymous() {
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray range;
    bool anonymous = false;
    std::printf("  anonymous mappings of 1 MB or more (resident / size, MB):\n");
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !line.startsWith("Rss")) {
            range = fields[0];
            anonymous = fields.size() == 5;
        } else if (anonymous && line.startsWith("Rss:")) {
            const double mb = fields.value(1).toDouble() / 1024.0;
            const QList<QByteArray> ends = range.split('-');
            const double size =
                double(ends.value(1).toULongLong(nullptr, 16) - ends.value(0).toULongLong(nullptr, 16)) /
                kMiB;
            if (mb >= 1.0) std::printf("    %6.1f / %7.1f  %s\n", mb, size, range.constData());
        }
    }
}

// What grew most between two smaps readings.
void printGrowth(const std::map<QByteArray, double>& before, const std::map<QByteArray, double>& after) {
    std::vector<std::pair<double, QByteArray>> growth;
    for (const auto& [name, mb] : after) {
        const auto was = before.find(name);
        const double grown = mb - (was == before.end() ? 0.0 : was->second);
        if (grown >= 1.0) growth.push_back({grown, name});
    }
    std::sort(growth.begin(), growth.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  grown since before (MB, at least 1):\n");
    for (std::size_t i = 0; i < growth.size() && i < 12; ++i)
        std::printf("    %7.1f  %s\n", growth[i].first, growth[i].second.constData());
}

struct Reading {
    double rssMB = 0, anonMB = 0, fileMB = 0;
    double heapUsedMB = 0, heapFreeMB = 0, mappedMB = 0;
    int threads = 0;
};

Reading read() {
    Reading r;
    QFile file(QStringLiteral("/proc/self/status"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray status = file.readAll();
        r.rssMB = statusKb(status, "VmRSS:") / 1024.0;
        r.anonMB = statusKb(status, "RssAnon:") / 1024.0;
        r.fileMB = statusKb(status, "RssFile:") / 1024.0;
        r.threads = int(statusKb(status, "Threads:"));
    }
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    r.heapUsedMB = double(info.uordblks) / kMiB;
    r.heapFreeMB = double(info.fordblks) / kMiB;
    r.mappedMB = double(info.hblkhd) / kMiB;
#endif
    return r;
}

void print(const char* when, const Reading& r) {
    std::printf(
        "  %-26s RSS %7.1f MB (anon %7.1f, file %6.1f)  heap in use %6.1f, free %6.1f, mapped %6.1f  "
        "threads %d\n",
        when, r.rssMB, r.anonMB, r.fileMB, r.heapUsedMB, r.heapFreeMB, r.mappedMB, r.threads);
    std::fflush(stdout);
}

// The resident set's peak, sampled every 20 ms on a thread of its own.
class PeakSampler {
public:
    PeakSampler()
        : _thread([this] {
              while (!_stop.load()) {
                  QFile file(QStringLiteral("/proc/self/statm"));
                  if (file.open(QIODevice::ReadOnly)) {
                      const double pages = file.readAll().split(' ').value(1).toDouble();
                      const double mb = pages * double(::sysconf(_SC_PAGESIZE)) / kMiB;
                      double seen = _peak.load();
                      while (mb > seen && !_peak.compare_exchange_weak(seen, mb)) {
                      }
                  }
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    ~PeakSampler() { stop(); }
    double stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        return _peak.load();
    }

private:
    std::atomic<bool> _stop{false};
    std::atomic<double> _peak{0};
    std::thread _thread;
};

QCoro::Task<> wait(std::chrono::milliseconds duration) {
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<> fullRun(QWidget* window, std::chrono::milliseconds sceneDuration, bool scene) {
    OneShotCompleter<GpuVisualMetrics> slot;
    BenchmarkService::SceneOpener opener = [slot, window, sceneDuration, scene]() -> QCoro::Task<> {
        OneShotCompleter<GpuVisualMetrics> done = slot;
        GpuVisualMetrics metrics = kNoGpuVisualMetrics;
        if (scene) metrics = co_await runGpuCinematicBenchmark(window, sceneDuration);
        done.complete(metrics);
    };
    auto progress = [](const QString& text, double fraction) {
        std::printf("  %3.0f %%  %s\n", fraction * 100, qPrintable(text));
        std::fflush(stdout);
    };
    const BenchmarkResult result =
        co_await BenchmarkService::runFullBenchmark(slot.value(), std::move(opener), progress);
    std::printf("  global %lld, ram %.0f MB/s, %lld GPU frames\n",
                static_cast<long long>(result.cumulativeScore()), result.ramBandwidthMBs,
                static_cast<long long>(result.gpu3dFrames));
}

QCoro::Task<> memoryOnly() {
    const auto arena = std::make_shared<BenchmarkService::RamArena>();
    for (int pass = 1; pass <= 3; ++pass) {
        const BenchmarkService::RamFigures figures = co_await BenchmarkService::_ramStress({}, arena);
        std::printf("  pass %d: %.0f MB/s, %.1f ns\n", pass, figures.throughputMBs, figures.latencyNs);
        std::fflush(stdout);
    }
    co_await BenchmarkService::_releaseRamArena(arena);
}

// A full run that ends on an error says so and goes on: what it leaves behind is measured the same way.
QCoro::Task<> fullRunOrFailure(QWidget* window, std::chrono::milliseconds sceneDuration, bool scene) {
    try {
        co_await fullRun(window, sceneDuration, scene);
    } catch (const std::exception& error) {
        std::printf("  the run failed: %s\n", error.what());
        std::fflush(stdout);
    }
}

QCoro::Task<int> bench(QWidget* window, std::chrono::milliseconds sceneDuration, int afterSeconds, bool scene,
                       bool onlyMemory, int runs) {
    // The window as the runner shows it, settled, before anything is measured.
    co_await wait(2s);
    const Reading before = read();
    const std::map<QByteArray, double> mappedBefore = residentByMapping();
    std::printf("%s\n", onlyMemory
                            ? "== the memory workload alone (3 passes, then released) =="
                            : (scene ? "== a full run with the GPU scene ==" : "== a full run, no scene =="));
    print("before", before);
    QElapsedTimer clock;
    clock.start();
    PeakSampler sampler;
    if (onlyMemory) {
        co_await memoryOnly();
    } else {
        for (int run = 1; run <= runs; ++run) {
            if (runs > 1) std::printf("-- run %d of %d\n", run, runs);
            co_await fullRunOrFailure(window, sceneDuration, scene);
            if (runs > 1) print("  after it", read());
        }
    }
    const double peak = sampler.stop();
    std::printf("  run: %.0f s, peak RSS %.1f MB\n", double(clock.elapsed()) / 1000.0, peak);
    print("at the end", read());
    Reading last;
    int waited = 0;
    for (const int mark : {1, 5, 10, 30, 60, 90, 120}) {
        if (mark > afterSeconds) break;
        co_await wait(std::chrono::seconds(mark - waited));
        waited = mark;
        last = read();
        print(qPrintable(QStringLiteral("%1 s after").arg(mark)), last);
    }
    printGrowth(mappedBefore, residentByMapping());
    printLargeAnonymous();
    const double over = last.rssMB - before.rssMB;
    std::printf("%d s after the end: %.1f MB above the figure before   goal <= %.0f MB %s\n", waited, over,
                kGoalMB, over <= kGoalMB ? "OK" : "MISS");
    co_return over <= kGoalMB ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The history goes to a home of its own: this machine's Documents stay untouched.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    std::chrono::milliseconds sceneDuration = 30s;
    int afterSeconds = 60;
    bool scene = true;
    bool onlyMemory = false;
    int runs = 1;
    bool failSave = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--scene-seconds=")))
            sceneDuration = std::chrono::seconds(arg.mid(16).toInt());
        else if (arg.startsWith(QLatin1String("--after=")))
            afterSeconds = std::max(1, arg.mid(8).toInt());
        else if (arg == QLatin1String("--no-scene"))
            scene = false;
        else if (arg == QLatin1String("--memory-only"))
            onlyMemory = true;
        else if (arg.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, arg.mid(7).toInt());
        else if (arg == QLatin1String("--fail-save"))
            failSave = true;
    }
    if (failSave) {
        // A folder where a file stands cannot be made: the run's save fails.
        QFile blocker(QDir(UserFolders::documents()).filePath(QStringLiteral("Vantrel")));
        if (!QDir().mkpath(UserFolders::documents()) || !blocker.open(QIODevice::WriteOnly)) return 1;
        blocker.close();
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vantrel"));
    window.resize(1280, 800);
    window.show();
    int status = 1;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        status = co_await bench(&window, sceneDuration, afterSeconds, scene, onlyMemory, runs);
    }());
    return status;
}
