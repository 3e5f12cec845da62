#pragma once

#include "app/models/gpu_visual_metrics.h"

#include <QCoroTask>

#include <chrono>

class QWidget;

namespace vantrel {

// Shows the GPU stress scene (GpuStressTestScene) full screen, modal over the window of `context`, for
// `duration`, and completes with what it measured. The user cannot dismiss it: it has no frame or
// close button, and Escape and close requests are refused; it closes itself when the scene delivers.
// When the dialog goes another way (destroyed with its window), the result is kNoGpuVisualMetrics.
// Object name of the dialog: gpuSceneDialog.
QCoro::Task<GpuVisualMetrics> runGpuCinematicBenchmark(
    QWidget* context, std::chrono::milliseconds duration = std::chrono::seconds(30));

}  // namespace vantrel
