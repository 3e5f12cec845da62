/*
 * Turns raw benchmark figures into bounded scores. The sub-scores mostly bend their inputs with
 * powers below 1, so doubling a figure less than doubles its part; the parts are capped and
 * weighted, and finalScore rounds and limits the result. Other functions average and rate several
 * passes, summarise memory modules and mix WinSAT figures into a pass. No state is kept, so the
 * order of calls does not matter.
 */
#include "app/services/benchmark/benchmark_scores.h"

#include <algorithm>
#include <cmath>

namespace vantrel::BenchmarkService {

namespace {

std::int64_t finalScore(double value) {
    return std::clamp<std::int64_t>(std::llround(value), 100, 9999);
}

}  // namespace

std::int64_t _computeCpuScore(std::int64_t single, std::int64_t multi, std::int64_t threads) {
    const double s = std::clamp(double(single), 1.0, 1e12);
    const double m = std::clamp(double(multi), 1.0, 1e12);
    const double e = std::clamp(std::pow(s, 0.42) * 2.5, 100.0, 5000.0);
    const double g = std::clamp(std::pow(m, 0.42) * 0.6, 100.0, 6500.0);
    const double perThread = s * double(threads);
    // Scaling efficiency: 1000 single, 6000 multi and 8 threads give 0.75, worth (0.75 - 0.2) /
    // 1.05 * 650, about 340 points. Without a positive thread count it falls back to 0.5.
    const double r = perThread > 0 ? std::clamp(m / perThread, 0.2, 1.25) : 0.5;
    const double h = std::log(std::clamp(double(threads), 1.0, 128.0) + 1.0) / std::log(65.0);
    return finalScore(e * 0.28 + g * 0.55 + (r - 0.2) / 1.05 * 650.0 + h * 550.0);
}

std::int64_t _computeRamScore(double bandwidth, double latency) {
    const double d = std::clamp(std::pow(std::clamp(bandwidth, 1.0, 100000.0), 0.62) * 18.0, 50.0, 7000.0);
    // Lower is better: 200 gives 1200 points, and the cap of 3500 is met near 61. A latency of 0
    // or less earns nothing instead of the top value.
    const double f =
        latency > 0 ? std::clamp(std::pow(200.0 / std::clamp(latency, 5.0, 500.0), 0.9) * 1200.0, 0.0, 3500.0)
                    : 0.0;
    return finalScore(d + f);
}

std::int64_t _computeDiskScore(double read, double write, std::int64_t iops) {
    const double e = std::clamp(std::pow(std::clamp(read + write, 1.0, 20000.0), 0.68) * 22.0, 50.0, 6500.0);
    // The cap of 4000 is met near 155,000, so a disk scores at most 6500 * 0.5 + 4000 * 0.5 =
    // 5250.
    const double g = std::clamp(std::pow(std::clamp(double(iops), 1.0, 500000.0), 0.52) * 8.0, 0.0, 4000.0);
    return finalScore(e * 0.5 + g * 0.5);
}

std::int64_t _computeGpuScore(const GpuVisualMetrics& measurement, const std::optional<Dx12Result>& dx12) {
    double scene = 0.0;
    const double average = measurement.averageFps;
    if (average > 0) {
        const double a = std::clamp(std::pow(std::clamp(average, 1.0, 500.0), 0.75) * 135.0, 0.0, 6800.0);
        const double m =
            std::clamp(std::pow(std::clamp(measurement.maximumFps, 1.0, 600.0), 0.7) * 48.0, 0.0, 1200.0);
        const double q = std::clamp(measurement.minimumFps / average, 0.0, 1.0) * 600.0;
        const double f = std::clamp(std::pow(double(measurement.frames) + 1.0, 0.5) * 22.0, 0.0, 900.0);
        const double frameTime = measurement.averageFrameTimeMs;
        const double t =
            frameTime > 0
                ? std::clamp(std::pow(16.67 / std::clamp(frameTime, 0.1, 200.0), 0.8) * 420.0, 0.0, 1100.0)
                : 0.0;
        const double u = std::clamp(measurement.stutterPercent * 28.0, 0.0, 1400.0);
        scene = std::clamp(a + m + q + f + t - u, 100.0, 9999.0);
    }
    double compute = 0.0;
    if (dx12 && dx12->computeGflops > 0)
        compute = std::clamp(std::pow(dx12->computeGflops, 0.6) * 42.0, 100.0, 9999.0);

    // Each part is at least 100 when measured, so 0 marks an absent one and the other then counts
    // in full: 4000 and 2000 blend to 3300, while 4000 alone stays 4000.
    if (compute > 0 && scene > 0) return finalScore(compute * 0.65 + scene * 0.35);
    if (compute > 0) return finalScore(compute);
    return finalScore(scene);
}

double _percentileFromScore(double score, double reference) {
    if (score <= 0 || reference <= 0) return 1.0;
    // 1.5 times the reference gives 100 / (1 + e^-3), about 95; half of it gives about 5.
    return std::clamp(100.0 / (1.0 + std::exp(-6.0 * (score / reference - 1.0))), 1.0, 99.0);
}

double _computeStabilityIndex(const QList<std::int64_t>& values) {
    if (values.size() < 2) return 100.0;
    double mean = 0.0;
    for (const std::int64_t v : values) mean += double(v);
    mean /= double(values.size());
    // Keeps the division below defined; this 0 lies under the floor of 40 that a positive mean
    // gets.
    if (mean <= 0) return 0.0;
    double variance = 0.0;
    for (const std::int64_t v : values) variance += (double(v) - mean) * (double(v) - mean);
    const double deviation = std::sqrt(variance / double(values.size()));
    // Passes of 980, 1000 and 1020 deviate by 16.33, or 1.63 %, which leaves about 86.9; from 7.5
    // % on, the floor holds.
    return std::clamp(100.0 - deviation / mean * 100.0 * 8.0, 40.0, 100.0);
}

std::int64_t _avgInt(const QList<std::int64_t>& values) {
    if (values.isEmpty()) return 0;
    double sum = 0.0;
    for (const std::int64_t v : values) sum += double(v);
    return std::llround(sum / double(values.size()));
}

double _avgDouble(const QList<double>& values) {
    if (values.isEmpty()) return 0.0;
    double sum = 0.0;
    for (const double v : values) sum += v;
    return sum / double(values.size());
}

int _workerCount(int logicalProcessors) {
    const int reserve = logicalProcessors <= 8 ? 1 : logicalProcessors <= 16 ? 2 : 3;
    return std::clamp(logicalProcessors - reserve, 1, 29);
}

InstalledMemory _installedMemory(const QList<RamModuleInfo>& modules) {
    constexpr double kGiB = 1073741824.0;
    double total = 0.0;
    double weighted = 0.0;
    double speedSum = 0.0;
    int speedCount = 0;
    for (const RamModuleInfo& module : modules) {
        if (module.capacityBytes >= 1) total += double(module.capacityBytes);
        if (module.speedMhz >= 1 && module.capacityBytes >= 1)
            weighted += double(module.speedMhz) * double(module.capacityBytes);
        if (module.speedMhz > 0) {
            speedSum += module.speedMhz;
            ++speedCount;
        }
    }
    InstalledMemory memory;
    if (total >= 1) {
        memory.gigabytes = total / kGiB;
        // 8 GiB at 3200 and 16 GiB at 2400 give 64000 / 24, rounded to 2667.
        memory.frequencyMhz = std::llround(weighted / total);
    } else if (speedCount > 0) {
        memory.frequencyMhz = std::llround(speedSum / speedCount);
    }
    return memory;
}

PassFigures _blendWinSat(const PassFigures& pass, const WinSatMetrics& winSat, int k) {
    // Starting from a copy keeps ramLatency, which is not blended.
    PassFigures blended = pass;
    const double cpu = winSat.cpuMetric;
    blended.single = std::llround(double(pass.single) * 0.7 + double(std::llround(cpu)) * 0.3);
    // WinSAT's figure is scaled to k workers at 75 %: multi 10000, k 8 and metric 1000 give 7000 +
    // 6000 * 0.3 = 8800.
    blended.multi = std::llround(double(pass.multi) * 0.7 + double(std::llround(k * 0.75 * cpu)) * 0.3);
    blended.ramThroughput = pass.ramThroughput * 0.75 + winSat.memoryMetric * 0.25;
    blended.diskRead = pass.diskRead * 0.72 + winSat.diskMetric * 0.28;
    // The write share is taken as 72 % of the disk metric before the 28 % weight, so a metric of
    // 1000 adds 201.6.
    blended.diskWrite = pass.diskWrite * 0.72 + winSat.diskMetric * 0.72 * 0.28;
    blended.diskIops =
        std::llround(double(pass.diskIops) * 0.72 + double(std::llround(winSat.diskMetric * 28)) * 0.28);
    return blended;
}

}  // namespace vantrel::BenchmarkService
