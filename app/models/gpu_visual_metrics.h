#pragma once

#include <QString>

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
    // Who drew the frames when it was the processor and not a graphics card (QPainter's raster engine,
    // an OpenGL driver that renders in software); empty for a graphics card's driver. Such rates rank
    // the processor, not a GPU.
    QString softwareRenderer;

    bool hasFrames() const { return frames >= 1 && averageFps > 0.0; }
    bool operator==(const GpuVisualMetrics&) const = default;
};

inline const GpuVisualMetrics kNoGpuVisualMetrics{};

// Whether a graphics driver's or adapter's own name (OpenGL's GL_RENDERER, a DXGI adapter description)
// names a renderer that draws with the processor: Mesa's llvmpipe, softpipe, swrast and lavapipe,
// SwiftShader, Windows' "Microsoft Basic Render Driver", WARP and "GDI Generic".
bool isSoftwareRenderer(const QString& rendererName);

}  // namespace vantrel
