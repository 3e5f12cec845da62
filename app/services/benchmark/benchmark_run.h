#pragma once

#include "app/common/one_shot.h"
#include "app/models/benchmark_result.h"
#include "app/models/gpu_visual_metrics.h"
#include "app/platform/memory_release.h"
#include "app/services/benchmark/benchmark_workloads.h"
#include "app/services/benchmark/winsat_parser.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// One complete system benchmark: three passes of the workloads with WinSAT's figures blended in when
// there are any, telemetry between the phases, the GPU scene (or its fallbacks) and the DX12 helper,
// then the scores. The result is saved to the history before it is returned. A run keeps no state
// outside its own call. A part no workload or source could measure (a failed disk worker in every pass,
// a GPU that neither the scene nor any fallback answered for) is marked unmeasured in the result, its
// score left at the floor; the means take only the passes whose workload answered.
namespace vantrel::BenchmarkService {

// Reported to the caller at every step, with the fraction of the run done (0 to 1).
using BenchmarkProgress = std::function<void(const QString& text, double fraction)>;
// Shows the GPU scene; the run calls it once, after the passes, and waits for it. It completes the
// run's GPU metrics itself (the all-zero value when the scene could not run).
using SceneOpener = std::function<QCoro::Task<>()>;

// What the run uses of the machine; a real run keeps the defaults, tests and the benchmark program
// shorten it.
struct BenchmarkRunOptions {
    WorkloadSizes sizes;
    QString winSatDataStore = WinSatParser::kDataStoreFolder;
    std::optional<QString> programFolder;  // where the DX12 helper is looked for; default: the program's
    int logicalProcessors = 0;             // 0: the machine's
    // Gives back what the run left in the process (on a worker), once it is over, whichever way it ended;
    // tests count the calls.
    std::function<void(const platform::MemoryFootprint&)> giveBack = [](const platform::MemoryFootprint& f) {
        f.giveBackSince();
    };
};

// The progress texts, in the order a run reports them.
extern const QString kProgressStart;        // "Initialisation..."
extern const QString kProgressWinSat;       // "Mesure des performances en cours..."
extern const QString kProgressCpu;          // " • Test CPU", after "Pass p/3"
extern const QString kProgressCpuMulti;     // " • Test CPU multi-cœurs"
extern const QString kProgressMemory;       // " • Test mémoire"
extern const QString kProgressDisk;         // " • Test disque"
extern const QString kProgressSceneOpen;    // "Initialisation scène GPU..."
extern const QString kProgressSceneResult;  // "Scène GPU cinématique + DX12 benchmark..."
extern const QString kProgressScores;       // "Calcul des scores finaux..."
extern const QString kProgressDone;         // "Benchmark terminé"

// Raises when the memory or disk worker fails, when the disk test's folder cannot be made, when the
// WinSAT folder cannot be listed, or when the save fails; nothing is saved then. Either way, what the run
// took of memory is given back before it ends.
QCoro::Task<BenchmarkResult> runFullBenchmark(OneShotValue<GpuVisualMetrics> gpuMetrics,
                                              SceneOpener openScene, BenchmarkProgress progress,
                                              BenchmarkRunOptions options = {});

// The highest readings of a run so far, all 0 at its start.
struct TelemetryMaxima {
    double cpuUsage = 0.0;  // percent
    double gpuUsage = 0.0;  // percent of the busiest engines' mean
    double ramUsage = 0.0;  // percent
    double cpuClockMhz = 0.0;
    double refreshRateHz = 0.0;  // the clock probe's second figure, stored as peakGpuClockMhz
    bool operator==(const TelemetryMaxima&) const = default;
};
// Processor load, memory use, clocks, GPU utilisation in turn, each raising its maxima; a reading that
// fails leaves its maxima as they were. Never fails.
QCoro::Task<TelemetryMaxima> sampleTelemetry(TelemetryMaxima maxima);
// One sample of the clock probe; a figure that was not read is none, whatever the other one did.
struct ClockSample {
    std::optional<double> cpuMhz;     // highest processor clock
    std::optional<double> refreshHz;  // highest display refresh rate
    bool operator==(const ClockSample&) const = default;
};
QCoro::Task<ClockSample> _readCpuGpuClock();
// Mean utilisation of the busy GPU engines (0 when all are idle) within 10 s; none when the counters
// could not be read.
QCoro::Task<std::optional<double>> _readGpuUtilization();

// --- Parts, for tests ---
extern const QString kCpuGpuClockScript;
extern const QString kGpuUtilizationScript;
ClockSample _parseCpuGpuClock(const QString& output);
std::optional<double> _parseGpuUtilization(const QString& output);

}  // namespace vantrel::BenchmarkService
