/*
 * Folds each interval between stamps into running means, extremes and a stutter count, which are
 * read out together as a GpuVisualMetrics.
 */
#include "app/widgets/gpu_scene/frame_pacing.h"

#include <cmath>

namespace vantrel {

namespace {

double finiteOrZero(double value) {
    return std::isfinite(value) ? value : 0.0;
}

// Must equal the starting value of _minimumFps in the header, or an empty measure would report
// 9999.
constexpr double kNoMinimumYet = 9999.0;

}  // namespace

void FramePacing::addFrame(double stampMs) {
    if (!std::isfinite(stampMs)) return;
    if (_lastStampMs) {
        const double dt = stampMs - *_lastStampMs;
        if (dt > 0 && std::isfinite(dt)) {
            // The count before this interval, which weights both old means.
            const auto n = static_cast<double>(_frames);
            ++_frames;
            _meanFrameMs = (_meanFrameMs * n + dt) / (n + 1);
            if (dt > kStutterMs) ++_stutters;
            const double fps = 1000.0 / dt;
            if (_maximumFps == 0.0 || fps > _maximumFps) _maximumFps = fps;
            if (fps < _minimumFps) _minimumFps = fps;
            // This averages the rates of single frames: intervals of 10 and 40 ms give (100 + 25)
            // / 2 = 62.5, not the 40 that their 25 ms mean would suggest.
            _meanFps = (_meanFps * n + fps) / (n + 1);
        }
    }
    _lastStampMs = stampMs;
}

GpuVisualMetrics FramePacing::metrics() const {
    GpuVisualMetrics m;
    m.averageFps = finiteOrZero(_meanFps);
    m.maximumFps = finiteOrZero(_maximumFps);
    m.minimumFps = _minimumFps == kNoMinimumYet ? 0.0 : finiteOrZero(_minimumFps);
    m.frames = _frames;
    m.averageFrameTimeMs = finiteOrZero(_meanFrameMs);
    m.stutterPercent =
        _frames > 0 ? finiteOrZero(static_cast<double>(_stutters) * 100.0 / static_cast<double>(_frames))
                    : 0.0;
    return m;
}

}  // namespace vantrel
