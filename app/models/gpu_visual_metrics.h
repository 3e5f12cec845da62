#pragma once

#include <cstdint>

namespace vantrel {

// What the GPU stress scene measured of its own frames. The all-zero value (kNoGpuVisualMetrics) means
// the scene gave no result: it could not run, or it closed before two frames were drawn. A reader takes
// a value only when it counts at least one frame at an average above 0.
struct GpuVisualMetrics {
    double averageFps = 0.0;  // mean of the per-frame rates (1000 / frame interval in ms)
    double maximumFps = 0.0;
    double minimumFps = 0.0;
    std::int64_t frames = 0;  // frame intervals measured
    double averageFrameTimeMs = 0.0;
    double stutterPercent = 0.0;  // share of intervals longer than 24 ms, 0 to 100

    bool hasFrames() const { return frames >= 1 && averageFps > 0.0; }
    bool operator==(const GpuVisualMetrics&) const = default;
};

inline constexpr GpuVisualMetrics kNoGpuVisualMetrics{};

}  // namespace vantrel
