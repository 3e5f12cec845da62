#include "app/services/benchmark/benchmark_run.h"

#include "app/common/worker_task.h"
#include "app/platform/memory_release.h"
#include "app/platform/process_launcher.h"
#include "app/services/benchmark/benchmark_gpu.h"
#include "app/services/benchmark/benchmark_history.h"
#include "app/services/benchmark/benchmark_scores.h"
#include "app/services/benchmark/benchmark_tools.h"
#include "app/services/boost/probes.h"
#include "app/services/boost/runner.h"

#include <QCoroTimer>
#include <QDebug>
#include <QList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>

namespace vantrel::BenchmarkService {

const QString kProgressStart = QStringLiteral("Initialisation...");
const QString kProgressWinSat = QStringLiteral("Mesure des performances en cours...");
const QString kProgressCpu = QStringLiteral(" • Test CPU");
const QString kProgressCpuMulti = QStringLiteral(" • Test CPU multi-cœurs");
const QString kProgressMemory = QStringLiteral(" • Test mémoire");
const QString kProgressDisk = QStringLiteral(" • Test disque");
const QString kProgressSceneOpen = QStringLiteral("Initialisation scène GPU...");
const QString kProgressSceneResult = QStringLiteral("Scène GPU cinématique + DX12 benchmark...");
const QString kProgressScores = QStringLiteral("Calcul des scores finaux...");
const QString kProgressDone = QStringLiteral("Benchmark terminé");

const QString kCpuGpuClockScript = QStringLiteral(
    "$cpu=(Get-CimInstance Win32_Processor | Measure-Object -Property CurrentClockSpeed -Maximum).Maximum; "
    "$gpu=(Get-CimInstance Win32_VideoController | Measure-Object -Property CurrentRefreshRate "
    "-Maximum).Maximum; "
    "Write-Output ([string]$cpu + '|||' + [string]$gpu)");

const QString kGpuUtilizationScript = QStringLiteral(
    "$c=(Get-Counter '\\GPU Engine(*)\\Utilization Percentage' -ErrorAction Stop).CounterSamples "
    "| "
    "Where-Object { $_.CookedValue -gt 0 }; "
    "if($c){ [math]::Round(($c | Measure-Object -Property CookedValue -Average).Average,1) } else { '0' }");

namespace {

using namespace std::chrono_literals;

constexpr int kPasses = 3;
// Each pass has its own stretch of the progress bar, its four steps at +0.08, +0.12, +0.18 and +0.24 of
// it: the bar runs from 0.08 to 0.60 and never goes back when the next pass starts.
constexpr double kPassSpan = 0.18;
// The score a part the run could not measure keeps: the floor, which the result marks as no reading.
constexpr std::int64_t kUnmeasuredScore = 100;
constexpr double kGlobalReference = 3800;
constexpr double kCpuReference = 3500;
constexpr double kGpuReference = 5500;
constexpr double kRamReference = 4000;
constexpr double kDiskReference = 2500;
constexpr auto kProbeLimit = 10s;

void tell(const BenchmarkProgress& progress, const QString& text, double fraction) {
    if (progress) progress(text, fraction);
}

// A number as PowerShell prints it: a decimal comma where the user's language writes one. Anything else is
// no sample, which must not pull a figure towards 0.
std::optional<double> parseReal(QString text) {
    text = text.trimmed();
    if (!text.contains(QLatin1Char('.'))) text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Why a probe gave no reading, in the words the probes use for a reading that failed, with PowerShell's
// or Windows' own text.
QString probeFailureText(const std::exception& e) {
    using BoostService::PsRunError, BoostService::PsStatus, BoostService::ReadingUnavailable;
    if (const auto* run = dynamic_cast<const PsRunError*>(&e)) {
        if (run->status() == PsStatus::TimedOut) return QStringLiteral("Windows n'a pas répondu à temps");
        if (!run->ranScript()) return BoostService::kRanNothingMessage;
        return run->reason().isEmpty() ? QStringLiteral("la lecture a échoué")
                                       : QStringLiteral("la lecture a échoué : ") + run->reason();
    }
    if (const auto* start = dynamic_cast<const ProcessStartError*>(&e))
        return BoostService::_notStartedFailure(start->reason()).why;
    if (const auto* unread = dynamic_cast<const ReadingUnavailable*>(&e)) return unread->why();
    return QString::fromUtf8(e.what());
}

// The memory's size and speed, and why either was not read, in the reading's own words.
struct MemoryReading {
    InstalledMemory figures;
    QString gigabytesUnread;
    QString frequencyUnread;
};

QCoro::Task<MemoryReading> readInstalledMemory() {
    MemoryReading memory;
    QString modulesUnread;
    try {
        const QList<RamModuleInfo> modules = co_await BoostService::getRamModules();
        memory.figures = _installedMemory(modules);
        if (modules.isEmpty()) modulesUnread = QStringLiteral("Windows n'a décrit aucune barrette mémoire");
    } catch (const std::exception& e) {
        modulesUnread = probeFailureText(e);
        qDebug().noquote() << "[Benchmark] memory modules not read:" << e.what();
    }
    if (memory.figures.frequencyMhz <= 0) {
        memory.frequencyUnread =
            modulesUnread.isEmpty() ? QStringLiteral("Windows n'a pas donné la vitesse des barrettes mémoire")
                                    : modulesUnread;
    }
    if (memory.figures.gigabytes <= 0) {
        try {
            const RamUsageInfo usage = co_await BoostService::getRamUsage();
            if (usage.totalBytes >= 1)
                memory.figures.gigabytes = double(usage.totalBytes) / 1073741824.0;
            else
                memory.gigabytesUnread = QStringLiteral("Windows n'a pas donné la taille de la mémoire");
        } catch (const std::exception& e) {
            memory.gigabytesUnread = probeFailureText(e);
            qDebug().noquote() << "[Benchmark] memory size not read:" << e.what();
        }
    }
    co_return memory;
}

std::int64_t millisecondsSinceEpoch(SystemTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Plain functions on purpose: GCC 12 mishandles a lambda written inside a coroutine's body.
QCoro::Task<platform::MemoryFootprint> noteFootprint() {
    return onWorker([] { return platform::MemoryFootprint::now(); });
}

// The run's peak is over a gigabyte by design; what it leaves behind goes back once it is over: the
// memory its workers freed (kept by the C library for reuse) and the pages of what the scene loaded (the
// graphics driver stays loaded for the process's life). The scene's window is deleted from the event
// loop: one turn of it first, so what it frees is freed before the C library gives back.
QCoro::Task<bool> giveBackOnWorker(platform::MemoryFootprint footprint,
                                   std::function<void(const platform::MemoryFootprint&)> giveBack) {
    return onWorker([footprint = std::move(footprint), giveBack = std::move(giveBack)] {
        if (giveBack) giveBack(footprint);
        return true;
    });
}

QCoro::Task<> giveBackMemory(platform::MemoryFootprint footprint,
                             std::function<void(const platform::MemoryFootprint&)> giveBack) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await giveBackOnWorker(std::move(footprint), std::move(giveBack));
}

struct PassLists {
    QList<std::int64_t> singles, multis, iops, composites;
    QList<double> throughputs, latencies, reads, writes;
    bool readFromCache = false;  // a measured pass's sequential read came from the system's cache
};

}  // namespace

ClockSample _parseCpuGpuClock(const QString& output) {
    const QStringList parts = output.trimmed().split(QStringLiteral("|||"));
    if (parts.size() != 2) return {};
    return {parseReal(parts[0]), parseReal(parts[1])};
}

std::optional<double> _parseGpuUtilization(const QString& output) {
    return parseReal(output);
}

QCoro::Task<ClockSample> _readCpuGpuClock() {
    const std::optional<QString> output = co_await _runPsCommand(kCpuGpuClockScript, kProbeLimit);
    co_return output ? _parseCpuGpuClock(*output) : ClockSample{};
}

QCoro::Task<std::optional<double>> _readGpuUtilization() {
    const std::optional<QString> output = co_await _runPsCommand(kGpuUtilizationScript, kProbeLimit);
    co_return output ? _parseGpuUtilization(*output) : std::nullopt;
}

QCoro::Task<TelemetryMaxima> sampleTelemetry(TelemetryMaxima maxima) {
    try {
        maxima.cpuUsage = std::max(maxima.cpuUsage, co_await BoostService::getCpuUsage());
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Benchmark] processor load not read:" << e.what();
    }
    try {
        const RamUsageInfo usage = co_await BoostService::getRamUsage();
        maxima.ramUsage = std::max(maxima.ramUsage, usage.usedPercent());
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Benchmark] memory use not read:" << e.what();
    }
    const ClockSample clocks = co_await _readCpuGpuClock();
    if (clocks.cpuMhz) maxima.cpuClockMhz = std::max(maxima.cpuClockMhz, *clocks.cpuMhz);
    if (clocks.refreshHz) maxima.refreshRateHz = std::max(maxima.refreshRateHz, *clocks.refreshHz);
    const std::optional<double> gpu = co_await _readGpuUtilization();
    if (gpu) maxima.gpuUsage = std::max(maxima.gpuUsage, *gpu);
    co_return maxima;
}

namespace {

// The run from its first telemetry sample to its saved result.
QCoro::Task<BenchmarkResult> measureAndSave(SystemTime start, OneShotValue<GpuVisualMetrics> gpuMetrics,
                                            SceneOpener openScene, BenchmarkProgress progress,
                                            BenchmarkRunOptions options) {
    TelemetryMaxima maxima = co_await sampleTelemetry({});

    const int processors =
        options.logicalProcessors > 0 ? options.logicalProcessors : QThread::idealThreadCount();
    const int k = _workerCount(processors);
    const MemoryReading memory = co_await readInstalledMemory();

    tell(progress, kProgressWinSat, 0.06);
    const std::optional<WinSatMetrics> winSat =
        co_await WinSatParser::runFormalAndParse(options.winSatDataStore);

    PassLists lists;
    // The memory test's buffers, mapped once for every pass.
    const auto ramArena = std::make_shared<RamArena>();
    for (int p = 1; p <= kPasses; ++p) {
        const QString label = QStringLiteral("Pass %1/%2").arg(p).arg(kPasses);
        const double offset = (p - 1) * kPassSpan;
        PassFigures pass;

        tell(progress, label + kProgressCpu, 0.08 + offset);
        pass.single = co_await _cpuSingleThread(options.sizes);
        tell(progress, label + kProgressCpuMulti, 0.12 + offset);
        pass.multi = co_await _cpuMultiThread(k, options.sizes);
        tell(progress, label + kProgressMemory, 0.18 + offset);
        const RamFigures ram = co_await _ramStress(options.sizes, ramArena);
        pass.ramThroughput = ram.throughputMBs;
        pass.ramLatency = ram.latencyNs;
        tell(progress, label + kProgressDisk, 0.24 + offset);
        const DiskFigures disk = co_await _diskStress(options.sizes);
        pass.diskRead = disk.readMBs;
        pass.diskWrite = disk.writeMBs;
        pass.diskIops = disk.iops;
        // A workload that failed in this pass left zeros (and would be left WinSAT's share alone after
        // the blend): no figure of the machine, so it stays out of the means instead of dragging them
        // towards the floor.
        const bool cpuMeasured = pass.single > 0 && pass.multi > 0;
        const bool ramMeasured = pass.ramThroughput > 0;
        const bool diskMeasured = disk.measured();
        if (winSat) pass = _blendWinSat(pass, *winSat, k);

        if (cpuMeasured) {
            lists.singles << pass.single;
            lists.multis << pass.multi;
        }
        if (ramMeasured) {
            lists.throughputs << pass.ramThroughput;
            lists.latencies << pass.ramLatency;
        }
        if (diskMeasured) {
            lists.reads << pass.diskRead;
            lists.writes << pass.diskWrite;
            lists.iops << pass.diskIops;
            lists.readFromCache = lists.readFromCache || disk.readFromCache;
        }
        // The spread compares like with like: the passes that measured all three.
        if (cpuMeasured && ramMeasured && diskMeasured) {
            const std::int64_t cpuScore = _computeCpuScore(pass.single, pass.multi, k);
            const std::int64_t ramScore = _computeRamScore(pass.ramThroughput, pass.ramLatency);
            const std::int64_t diskScore = _computeDiskScore(pass.diskRead, pass.diskWrite, pass.diskIops);
            lists.composites << std::llround(double(cpuScore) * 0.3 + double(ramScore) * 0.2 +
                                             double(diskScore) * 0.15);
        }
        maxima = co_await sampleTelemetry(maxima);
    }

    co_await _releaseRamArena(ramArena);

    MeasuredParts measured;
    measured.cpu = !lists.singles.isEmpty();
    measured.ram = !lists.throughputs.isEmpty();
    measured.disk = !lists.reads.isEmpty();
    const std::int64_t single = _avgInt(lists.singles);
    const std::int64_t multi = _avgInt(lists.multis);
    const double throughput = _avgDouble(lists.throughputs);
    const double latency = _avgDouble(lists.latencies);
    const double read = _avgDouble(lists.reads);
    const double write = _avgDouble(lists.writes);
    const std::int64_t iops = _avgInt(lists.iops);
    const std::int64_t cpuScore = measured.cpu ? _computeCpuScore(single, multi, k) : kUnmeasuredScore;
    const std::int64_t ramScore = measured.ram ? _computeRamScore(throughput, latency) : kUnmeasuredScore;
    const std::int64_t diskScore = measured.disk ? _computeDiskScore(read, write, iops) : kUnmeasuredScore;

    tell(progress, kProgressSceneOpen, 0.62);
    if (openScene) co_await openScene();

    tell(progress, kProgressSceneResult, 0.65);
    // The helper runs while the scene's metrics (or their fallbacks) are resolved.
    QCoro::Task<std::optional<Dx12Result>> dx12Run = _runDx12Bench(options.programFolder);
    const GpuMeasurement gpu = co_await _resolveGpuMetrics(std::move(gpuMetrics));
    const std::optional<Dx12Result> dx12 = co_await std::move(dx12Run);
    maxima = co_await sampleTelemetry(maxima);
    // Measured by the scene, a WinSAT assessment, the compute loop or the DX12 helper; with none of
    // them answering the score would be the floor for nothing.
    measured.gpu = gpu.scored.averageFps > 0 || (dx12 && dx12->computeGflops > 0);
    const std::int64_t gpuScore = measured.gpu ? _computeGpuScore(gpu.scored, dx12) : kUnmeasuredScore;
    // A score the processor drew ranks no graphics card: the result says who drew it.
    QString softwareRenderer = gpu.scored.hasFrames() ? gpu.scored.softwareRenderer : QString();
    if (softwareRenderer.isEmpty() && dx12 && dx12->computeGflops > 0)
        softwareRenderer = dx12->softwareAdapter;

    tell(progress, kProgressScores, 0.95);
    const std::int64_t globalScore =
        BenchmarkResult::_composeGlobalScore(cpuScore, diskScore, gpuScore, ramScore);

    BenchmarkResult result;
    result.id = QString::number(millisecondsSinceEpoch(start));
    result.createdAt = start;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(nowMicros() - start).count();
    result.durationSeconds = std::clamp<std::int64_t>(elapsed, 1, 3600);
    result.totalScore = globalScore;
    result.cpuScore = cpuScore;
    result.gpuScore = gpuScore;
    result.ramScore = ramScore;
    result.diskScore = diskScore;
    // A GPU score a software renderer drew ranks the processor among graphics cards: no overall or GPU
    // rank for it (0, none), against the reference machines of either.
    const bool hardwareGpu = softwareRenderer.isEmpty();
    result.overallPercentile =
        hardwareGpu ? _percentileFromScore(double(globalScore), kGlobalReference) : 0.0;
    result.cpuPercentile = _percentileFromScore(double(cpuScore), kCpuReference);
    result.gpuPercentile = hardwareGpu ? _percentileFromScore(double(gpuScore), kGpuReference) : 0.0;
    result.ramPercentile = _percentileFromScore(double(ramScore), kRamReference);
    result.diskPercentile = _percentileFromScore(double(diskScore), kDiskReference);
    result.stabilityIndex = _computeStabilityIndex(lists.composites);
    result.cpuSingleThread = single;
    result.cpuMultiThread = multi;
    result.cpuThreadsUsed = k;
    result.gpuFpsAvg = gpu.measured.averageFps;
    result.gpuFpsMax = gpu.measured.maximumFps;
    result.gpuFpsMin = gpu.measured.minimumFps;
    result.gpu3dFrames = gpu.measured.frames;
    result.gpuFrameTimeMs = gpu.measured.averageFrameTimeMs;
    if (gpu.intervalsTimed) result.gpuStutterPercent = gpu.measured.stutterPercent;
    result.ramBandwidthMBs = throughput;
    result.ramLatencyNs = latency;
    result.ramInstalledGb = memory.figures.gigabytes;
    result.ramFrequencyMhz = memory.figures.frequencyMhz;
    result.ramInstalledUnread = memory.gigabytesUnread;
    result.ramFrequencyUnread = memory.frequencyUnread;
    result.diskReadMBs = read;
    result.diskReadFromCache = measured.disk && lists.readFromCache;
    result.diskWriteMBs = write;
    result.diskIops = iops;
    result.maxCpuUsage = maxima.cpuUsage;
    result.maxGpuUsage = maxima.gpuUsage;
    result.maxRamUsage = maxima.ramUsage;
    result.peakCpuClockMhz = maxima.cpuClockMhz;
    result.peakGpuClockMhz = maxima.refreshRateHz;
    result.measured = measured;
    result.softwareRenderer = measured.gpu ? softwareRenderer : QString();

    co_await saveResult(result);
    co_return result;
}

}  // namespace

QCoro::Task<BenchmarkResult> runFullBenchmark(OneShotValue<GpuVisualMetrics> gpuMetrics,
                                              SceneOpener openScene, BenchmarkProgress progress,
                                              BenchmarkRunOptions options) {
    const SystemTime start = nowMicros();
    tell(progress, kProgressStart, 0.02);
    const platform::MemoryFootprint footprint = co_await noteFootprint();
    auto giveBack = options.giveBack;
    // A run that failed half-way (a workload, the scene, the save) took as much as one that ended: the
    // memory test's gigabyte is given back either way.
    std::optional<BenchmarkResult> result;
    std::exception_ptr failure;
    try {
        result = co_await measureAndSave(start, std::move(gpuMetrics), std::move(openScene), progress,
                                         std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    co_await giveBackMemory(footprint, std::move(giveBack));
    if (failure) std::rethrow_exception(failure);
    tell(progress, kProgressDone, 1.0);
    co_return std::move(*result);
}

}  // namespace vantrel::BenchmarkService
