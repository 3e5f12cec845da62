// The GPU stress scene: what one frame of its painter costs at 1920 x 1080 through OpenGL (as the
// scene's widget draws it: a 4x multisampled target, the meshes as native triangle lists) and through
// the raster fallback; then the scene itself, full screen for its 30 s over a main window, printing its
// GpuVisualMetrics and what its frame probe cost on the UI thread.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bin/bench_gpu_scene [frames=30] [scene-seconds=30]
//
// Needs a display with OpenGL (xcb); scene-seconds 0 leaves the scene out. The user cannot close the
// scene: it ends by itself.
#include "app/widgets/gpu_scene/gpu_cinematic_benchmark.h"
#include "app/widgets/gpu_scene/gpu_scene_painter.h"
#include "app/widgets/gpu_scene/gpu_stress_test_scene.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace vantrel;

const QSize kFullHd(1920, 1080);

struct Spread {
    double min = 0;
    double median = 0;
    double max = 0;
};

Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// t steps through the animation as a 60 Hz scene would, so every frame paints another picture.
double frameTime(int frame) {
    return (frame * 16.667 / 2300.0) - static_cast<int>(frame * 16.667 / 2300.0);
}

bool benchOpenGl(int frames) {
    QOpenGLContext context;
    QOffscreenSurface surface;
    if (!context.create()) {
        std::printf("OpenGL: no context on this platform\n");
        return false;
    }
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) {
        std::printf("OpenGL: the context does not take the surface\n");
        return false;
    }
    QOpenGLFunctions* gl = context.functions();
    const auto text = [gl](GLenum name) {
        const auto* s = gl->glGetString(name);
        return s ? reinterpret_cast<const char*>(s) : "?";
    };
    std::printf("OpenGL renderer: %s (%s)\n", text(GL_RENDERER), text(GL_VERSION));
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
    format.setSamples(4);
    QOpenGLFramebufferObject target(kFullHd, format);
    target.bind();
    QOpenGLPaintDevice device(kFullHd);
    std::vector<double> times;
    for (int i = -2; i < frames; ++i) {  // two frames to warm up (shader build, first allocations)
        QElapsedTimer clock;
        clock.start();
        {
            QPainter painter(&device);
            GpuScenePainter(frameTime(i + 2)).paint(painter, QSizeF(kFullHd));
        }
        gl->glFinish();  // the frame is drawn, not only queued
        if (i >= 0) times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    target.release();
    const Spread s = spreadOf(times);
    std::printf(
        "OpenGL frame, 1920x1080, 4x multisampled: min %.1f / median %.1f / max %.1f ms over %d frames\n",
        s.min, s.median, s.max, frames);
    context.doneCurrent();
    return true;
}

void benchRaster(int frames) {
    QImage image(kFullHd, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = -1; i < frames; ++i) {
        QElapsedTimer clock;
        clock.start();
        {
            QPainter painter(&image);
            GpuScenePainter(frameTime(i + 1)).paint(painter, QSizeF(kFullHd));
        }
        if (i >= 0) times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    const Spread s = spreadOf(times);
    std::printf("Raster frame, 1920x1080: min %.1f / median %.1f / max %.1f ms over %d frames\n", s.min,
                s.median, s.max, frames);
}

QCoro::Task<> runScene(QWidget* window, std::chrono::seconds duration, QEventLoop* loop) {
    // The probe cost is read while the scene lives: it goes with its dialog.
    GpuStressTestScene::ProbeCost cost;
    bool openGl = false;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, window, [&] {
        if (auto* scene = window->findChild<GpuStressTestScene*>()) {
            cost = scene->probeCost();
            openGl = scene->rendersWithOpenGl();
        }
    });
    sampler.start(50);
    const GpuVisualMetrics m = co_await runGpuCinematicBenchmark(window, duration);
    sampler.stop();
    std::printf(
        "Scene, %lld s full screen (%s): %lld frames, average %.1f FPS (min %.1f, max %.1f), frame time %.2f "
        "ms, "
        "stutter %.1f %%\n",
        static_cast<long long>(duration.count()), openGl ? "OpenGL" : "raster",
        static_cast<long long>(m.frames), m.averageFps, m.minimumFps, m.maximumFps, m.averageFrameTimeMs,
        m.stutterPercent);
    if (cost.probes > 0) {
        std::printf("Frame probe: %.2f us per frame on average over %lld probes (longest %.1f us)\n",
                    static_cast<double>(cost.total.count()) / 1e3 / static_cast<double>(cost.probes),
                    static_cast<long long>(cost.probes), static_cast<double>(cost.longest.count()) / 1e3);
    }
    loop->quit();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int sceneSeconds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 30;
    std::printf("Platform %s\n", qPrintable(QGuiApplication::platformName()));
    benchOpenGl(frames);
    benchRaster(std::max(1, frames / 3));
    if (sceneSeconds == 0) return 0;

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vantrel"));
    window.resize(1100, 720);
    window.show();
    QEventLoop loop;
    auto task = runScene(&window, std::chrono::seconds(sceneSeconds), &loop);
    loop.exec();
    return 0;
}
