#pragma once

#include "app/models/gpu_visual_metrics.h"

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel {

class GpuStressTestSceneState;

// The GPU stress scene: GpuScenePainter repainted frame after frame for `duration`, measuring the pacing
// of its own frames, under the caption "GPU Stress Test Scene", the live rate ("Rendu 3D intensif en
// temps réel • 59.8 FPS") and a 10-pixel progress bar. At the first frame drawn once `duration` has
// passed it stops and hands its GpuVisualMetrics to `onComplete`, exactly once; torn down before that,
// it never calls it.
//
// It paints on a QOpenGLWidget, so the graphics card does the work, and counts the frames that widget
// swaps; each frame's probe asks for the next with update(), never with a fixed-rate timer. Where no
// OpenGL context can be made, or the window cannot put an OpenGL widget's frames on screen (the
// offscreen platform, with or without an X display), it paints on a plain widget with QPainter and
// counts the frames painted there. A scene that draws no frame at all (its window minimised, a surface
// that cannot draw) ends anyway 5 s after `duration`, with what it measured: all zero without two frames.
// The metrics name the renderer when the processor drew the frames (the raster surface, or an OpenGL
// driver that renders in software): such rates are no graphics card's.
//
// Object names: gpuStressTestScene, gpuSceneSurface, gpuSceneTitle, gpuSceneFps, gpuSceneProgress
// (its property "value" from 0 to 1000).
class GpuStressTestScene final : public QWidget {
    Q_OBJECT
public:
    using Completion = std::function<void(const GpuVisualMetrics&)>;
    static constexpr std::chrono::milliseconds kCycle{2300};
    static constexpr std::chrono::milliseconds kFrameStallGrace{5000};

    // `stallGrace`: how long after `duration` a scene that draws no frame waits for one.
    GpuStressTestScene(std::chrono::milliseconds duration, Completion onComplete, QWidget* parent = nullptr,
                       std::chrono::milliseconds stallGrace = kFrameStallGrace);
    ~GpuStressTestScene() override;

    // Whether the frames go through OpenGL (else through QPainter's raster engine).
    bool rendersWithOpenGl() const;
    // What the frame probes cost on the UI thread so far, for the benchmark: their number and total time.
    struct ProbeCost {
        std::int64_t probes = 0;
        std::chrono::nanoseconds total{0};
        std::chrono::nanoseconds longest{0};
    };
    ProbeCost probeCost() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<GpuStressTestSceneState> _state;
};

}  // namespace vantrel
