// The scene window and its delivery. These run three times: on the offscreen platform, where the scene
// paints with QPainter; under Xvfb on the xcb platform (CTest's gpu_scene_opengl), where it paints
// through OpenGL; and under Xvfb on the offscreen platform (gpu_scene_offscreen_x11), which makes OpenGL
// contexts but cannot show an OpenGL widget, so the scene paints with QPainter again.
#include "app/widgets/gpu_scene/gpu_cinematic_benchmark.h"
#include "app/widgets/gpu_scene/gpu_stress_test_scene.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <memory>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::await;

// The first frame is slow: on Mesa's llvmpipe it waits for the paint engine's shaders to compile, over
// over ten seconds on a loaded machine (Xvfb at 1920 x 1080, several test programs at once), and a
// frame drawn after the duration ends the scene without an interval. Twenty seconds give every
// platform several frames to measure.
constexpr auto kShortRun = 20s;

class GpuSceneWindow : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->setObjectName(QStringLiteral("hostWindow"));
        host->resize(900, 600);
        host->show();
    }
    QDialog* sceneDialog() const {
        return host ? host->findChild<QDialog*>(QStringLiteral("gpuSceneDialog")) : nullptr;
    }

    std::unique_ptr<QWidget> host;
};

TEST_F(GpuSceneWindow, MeasuresItsFramesFullScreenThenClosesItsDialog) {
    auto run = runGpuCinematicBenchmark(host.get(), kShortRun);
    VANTREL_EVENTUALLY(sceneDialog() && sceneDialog()->isVisible());
    QPointer<QDialog> dialog = sceneDialog();
    EXPECT_TRUE(dialog->isModal());
    EXPECT_TRUE(dialog->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    // The offscreen platform composes no OpenGL widget, even where an X display gives it OpenGL contexts.
    auto* scene = dialog->findChild<GpuStressTestScene*>();
    ASSERT_NE(scene, nullptr);
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        EXPECT_FALSE(scene->rendersWithOpenGl());
    }
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("gpuSceneTitle"));
    auto* fps = dialog->findChild<QLabel*>(QStringLiteral("gpuSceneFps"));
    // Held weakly: should the scene end early, its dialog goes and takes them along.
    QPointer<QWidget> progress = dialog->findChild<QWidget*>(QStringLiteral("gpuSceneProgress"));
    ASSERT_TRUE(title && fps && progress);
    EXPECT_EQ(title->text(), QStringLiteral("GPU Stress Test Scene"));
    EXPECT_EQ(progress->height(), 10);
    VANTREL_EVENTUALLY_WITHIN(!progress || progress->property("value").toInt() > 0, 30000);
    ASSERT_TRUE(progress) << "the scene ended before its progress moved";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Rendu 3D intensif en temps réel • \\d+,\\d\u00A0FPS$"))
                    .match(fps->text())
                    .hasMatch())
        << fps->text().toStdString();

    const GpuVisualMetrics metrics = await(std::move(run));
    EXPECT_GE(metrics.frames, 1);
    EXPECT_GT(metrics.averageFps, 0.0);
    EXPECT_LE(metrics.minimumFps, metrics.averageFps + 1e-9);
    EXPECT_GE(metrics.maximumFps, metrics.averageFps - 1e-9);
    EXPECT_GT(metrics.averageFrameTimeMs, 0.0);
    // Here the processor draws the frames (QPainter's raster engine offscreen, llvmpipe under Xvfb), and
    // the metrics say so.
    EXPECT_TRUE(metrics.softwareRenderer == QStringLiteral("QPainter, sans OpenGL") ||
                isSoftwareRenderer(metrics.softwareRenderer))
        << metrics.softwareRenderer.toStdString();
    VANTREL_EVENTUALLY(!dialog);
}

TEST_F(GpuSceneWindow, RefusesEscapeAndCloseRequests) {
    auto run = runGpuCinematicBenchmark(host.get(), kShortRun);
    VANTREL_EVENTUALLY(sceneDialog() && sceneDialog()->isVisible());
    QDialog* dialog = sceneDialog();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    // It runs on to its end and delivers.
    EXPECT_GE(await(std::move(run)).frames, 1);
}

TEST_F(GpuSceneWindow, DialogDestroyedWithItsWindowGivesNoResult) {
    auto run = runGpuCinematicBenchmark(host.get(), 30s);
    VANTREL_EVENTUALLY(sceneDialog() && sceneDialog()->isVisible());
    QTest::qWait(100);
    host.reset();
    EXPECT_EQ(await(std::move(run)), kNoGpuVisualMetrics);
}

TEST_F(GpuSceneWindow, SceneDeliversExactlyOnceThenStopsDrawing) {
    int calls = 0;
    GpuVisualMetrics delivered;
    auto* scene = new GpuStressTestScene(
        kShortRun,
        [&](const GpuVisualMetrics& m) {
            ++calls;
            delivered = m;
        },
        host.get());
    scene->resize(host->size());
    scene->show();
    VANTREL_EVENTUALLY_WITHIN(calls == 1, 45000);
    QTest::qWait(600);
    EXPECT_EQ(calls, 1);
    EXPECT_GE(delivered.frames, 1);
    EXPECT_GT(scene->probeCost().probes, 0);
}

TEST_F(GpuSceneWindow, SceneThatNeverDrawsEndsWithNothing) {
    int calls = 0;
    GpuVisualMetrics delivered{1, 1, 1, 1, 1, 1, {}};
    // Never shown, so never painted: nothing to wait for once the duration and the grace have passed.
    GpuStressTestScene scene(
        200ms,
        [&](const GpuVisualMetrics& m) {
            ++calls;
            delivered = m;
        },
        nullptr, 200ms);
    VANTREL_EVENTUALLY(calls == 1);
    EXPECT_EQ(delivered, kNoGpuVisualMetrics);
}

TEST_F(GpuSceneWindow, SceneTornDownEarlyNeverDelivers) {
    int calls = 0;
    auto* scene = new GpuStressTestScene(
        200ms, [&](const GpuVisualMetrics&) { ++calls; }, host.get(), 100ms);
    scene->resize(host->size());
    scene->show();
    // Torn down with its first frame and its stall guard both pending: neither may deliver afterwards.
    delete scene;
    QTest::qWait(800);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vantrel
