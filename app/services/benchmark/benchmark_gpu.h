#pragma once

#include "app/common/json.h"
#include "app/common/one_shot.h"
#include "app/models/gpu_visual_metrics.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Where the benchmark's GPU figures come from: the GPU stress scene's own frames; failing that, WinSAT's
// desktop and Direct3D assessments; last, a PowerShell compute loop. And, beside them, the optional
// DX12 helper program's compute throughput. Every source turns its failures into zeros or none.
namespace vantrel::BenchmarkService {

// Frame rates as a WinSAT run reports them.
struct FpsReading {
    double average = 0.0;
    double highest = 0.0;
    double lowest = 0.0;
    std::int64_t frames = 0;
    bool operator==(const FpsReading&) const = default;
};

// A source's figures twice over. `scored` may hold estimates (the rates WinSAT left out, an average
// lifted from its Direct3D score, loop steps of the compute fallback taken for frames): it feeds the GPU
// score only. `measured` holds only rates measured as frames, 0 where there was none: the result
// records these.
struct GpuMeasurement {
    GpuVisualMetrics scored;
    GpuVisualMetrics measured;
    // The scene timed each frame interval: its stutter share is a reading. WinSAT's figures and the
    // compute loop time none, and their metrics' 0 % is no measurement.
    bool intervalsTimed = false;
    bool operator==(const GpuMeasurement&) const = default;
};
struct Gpu3dStress {
    FpsReading scored;
    FpsReading measured;
    bool operator==(const Gpu3dStress&) const = default;
};

// The DX12 helper's compute throughput.
struct Dx12Result {
    double computeGflops = 0.0;
    // "gpuName" when it names a renderer that computes with the processor (WARP, the Basic Render
    // Driver); empty for a graphics card.
    QString softwareAdapter;
    // None when "gpuName" is not text or "vramTotalMb", "vramUsedMb" or "computeGflops" is not a
    // number (null and absent are fine); an absent or null "computeGflops" reads as 0.
    static std::optional<Dx12Result> fromJson(const Json& map);
    bool operator==(const Dx12Result&) const = default;
};

// The scene's metrics when they come within `limit` with a frame and an average above 0; otherwise
// _gpu3dStress, its frame time 1000 / average. Never fails.
QCoro::Task<GpuMeasurement> _resolveGpuMetrics(OneShotValue<GpuVisualMetrics> pending,
                                               std::chrono::milliseconds limit = std::chrono::seconds(45));
// WinSAT dwm, then d3d merged in, then the compute loop when there is still no average.
QCoro::Task<Gpu3dStress> _gpu3dStress();
// Reads frame rates from a WinSAT output, line by line. Calls back at most once, when it found an
// average or a frame count, with the gaps filled for scoring (highest 1.25x, lowest 0.65x, frames 5x the
// average) and, apart, what the text really said.
using FpsCallback = std::function<void(const FpsReading& scored, const FpsReading& measured)>;
void _parseWinSatFps(const QString& text, const FpsCallback& callback);
// Thousands of loop steps per second over every processor, from PowerShell within 60 s; 0 on failure.
QCoro::Task<double> _gpuComputeStress();
// The DX12 helper's result within 90 s; none when it is absent, fails, or says no success.
QCoro::Task<std::optional<Dx12Result>> _runDx12Bench(std::optional<QString> programFolder = std::nullopt);
// "gpu_bench\VantrelGpuBench.exe" beside the program (or in `programFolder`), when it is a file; only
// that copy counts, never one in the working folder. None where Windows facilities are off.
std::optional<QString> _gpuBenchExePath(std::optional<QString> programFolder = std::nullopt);

// --- Parts, for tests ---
extern const QString kGpuComputeScript;
// The compute loop's script with `steps` loop steps per processor (kGpuComputeScript has 2,000,000).
QString _gpuComputeScript(int steps);
// _gpuComputeStress with another composition of the loop.
QCoro::Task<double> _gpuComputeStress(QString script);
double _parseComputeOutput(const QString& output);
std::optional<Dx12Result> _parseDx12Output(const QString& output);
// The first "score" figure of a WinSAT d3d output, 0 when none.
double _parseD3dScore(const QString& output);

}  // namespace vantrel::BenchmarkService
