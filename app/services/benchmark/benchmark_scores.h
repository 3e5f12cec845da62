#pragma once

#include "app/models/gpu_visual_metrics.h"
#include "app/models/system_info.h"
#include "app/services/benchmark/benchmark_gpu.h"
#include "app/services/benchmark/winsat_parser.h"

#include <QList>

#include <cstdint>
#include <optional>

// The pure arithmetic of a benchmark run: sub-scores, percentiles, stability, averages, the worker
// count, the installed memory and the WinSAT blend. Scores are rounded half away from zero and kept
// within 100..9999.
namespace vantrel::BenchmarkService {

std::int64_t _computeCpuScore(std::int64_t single, std::int64_t multi, std::int64_t threads);
std::int64_t _computeRamScore(double bandwidth, double latency);
std::int64_t _computeDiskScore(double read, double write, std::int64_t iops);
// 100 when neither the measurement nor the DX12 result gives anything.
std::int64_t _computeGpuScore(const GpuVisualMetrics& measurement, const std::optional<Dx12Result>& dx12);
// A logistic curve around the reference (50 there), kept within 1..99; 1 when either is not above 0.
double _percentileFromScore(double score, double reference);
// 100 less eight times the relative spread of the passes, within 40..100; 100 with fewer than two.
double _computeStabilityIndex(const QList<std::int64_t>& values);
std::int64_t _avgInt(const QList<std::int64_t>& values);  // rounded; 0 for none
double _avgDouble(const QList<double>& values);           // 0 for none

// The processor workers of a run: the logical processors less 1 (up to 8), 2 (up to 16) or 3, within
// 1..29.
int _workerCount(int logicalProcessors);

struct InstalledMemory {
    double gigabytes = 0.0;  // bytes / 2^30
    std::int64_t frequencyMhz = 0;
    bool operator==(const InstalledMemory&) const = default;
};
// The total size and the capacity-weighted speed of the modules (the plain mean of the speeds above 0
// when none reports a capacity).
InstalledMemory _installedMemory(const QList<RamModuleInfo>& modules);

// What one pass of the workloads measured.
struct PassFigures {
    std::int64_t single = 0;
    std::int64_t multi = 0;
    double ramThroughput = 0.0;
    double ramLatency = 0.0;
    double diskRead = 0.0;
    double diskWrite = 0.0;
    std::int64_t diskIops = 0;
    bool operator==(const PassFigures&) const = default;
};
// The pass with WinSAT's figures mixed in, k being the worker count.
PassFigures _blendWinSat(const PassFigures& pass, const WinSatMetrics& winSat, int k);

}  // namespace vantrel::BenchmarkService
