#pragma once

#include "app/models/gpu_visual_metrics.h"

#include <cstdint>
#include <optional>

namespace vantrel {

// The pacing of the GPU scene's frames, from their time stamps: counters, extremes and running means,
// no stored samples, so a frame costs a few arithmetic steps.
//
// The first stamp only starts the measure; each later one measures the interval since the previous
// stamp. An interval that is not above 0 (a repeated or earlier stamp) is not a frame. A stamp that is
// not a finite number is dropped whole, so it can neither poison the means nor end an interval.
class FramePacing {
public:
    // Intervals longer than this count as stutters (an interval of exactly 24 ms does not).
    static constexpr double kStutterMs = 24.0;

    // A drawn frame's time stamp, in milliseconds on a monotonic clock.
    void addFrame(double stampMs);

    std::int64_t frames() const { return _frames; }
    double meanFps() const { return _meanFps; }

    // The measure so far: all zero before the first interval; any value that overflowed to infinity or
    // is not a number reads 0.
    GpuVisualMetrics metrics() const;

private:
    std::int64_t _frames = 0;
    double _meanFps = 0.0;
    double _maximumFps = 0.0;     // 0: none yet
    double _minimumFps = 9999.0;  // 9999: none yet
    std::int64_t _stutters = 0;
    double _meanFrameMs = 0.0;
    std::optional<double> _lastStampMs;
};

}  // namespace vantrel
