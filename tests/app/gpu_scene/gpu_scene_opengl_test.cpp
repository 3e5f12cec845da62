// The scene through a real OpenGL context: only under CTest's gpu_scene_opengl, which runs this program
// under Xvfb on the xcb platform (Mesa's llvmpipe here). The offscreen run leaves these cases out.
#include "app/widgets/gpu_scene/gl_triangle_lists.h"
#include "app/widgets/gpu_scene/gpu_cinematic_benchmark.h"
#include "app/widgets/gpu_scene/gpu_stress_test_scene.h"
#include "gpu_scene_review.h"
#include "tests/support/async.h"
#include "tests/support/eventually.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPointer>
#include <QScreen>

#include <chrono>
#include <iostream>
#include <memory>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

class GpuSceneOpenGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.create())
            << "no OpenGL context on platform " << QGuiApplication::platformName().toStdString();
        surface.setFormat(context.format());
        surface.create();
        ASSERT_TRUE(context.makeCurrent(&surface));
        const auto* renderer = context.functions()->glGetString(GL_RENDERER);
        std::cout << "[ OpenGL   ] " << (renderer ? reinterpret_cast<const char*>(renderer) : "?")
                  << std::endl;
    }
    void TearDown() override { context.doneCurrent(); }

    // One frame painted into a multisampled framebuffer, as the scene's widget paints it.
    QImage openGlFrame(double t, QSize size = QSize(1920, 1080)) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        format.setSamples(4);
        QOpenGLFramebufferObject target(size, format);
        target.bind();
        QOpenGLPaintDevice device(size);
        {
            QPainter painter(&device);
            drewNatively = paintsThroughOpenGl(painter);
            GpuScenePainter(t).paint(painter, QSizeF(size));
        }
        target.release();
        return target.toImage();
    }

    QOpenGLContext context;
    QOffscreenSurface surface;
    bool drewNatively = false;
};

TEST_F(GpuSceneOpenGl, PaintsTheSceneTheRasterEngineDoes) {
    for (const auto& [t, name] :
         {std::pair{0.0, "gpu_scene_opengl_t0.png"}, std::pair{0.5, "gpu_scene_opengl_t05.png"}}) {
        const QImage gl = openGlFrame(t);
        EXPECT_TRUE(drewNatively);
        EXPECT_TRUE(gl.save(testing::gpuSceneReviewFile(QString::fromLatin1(name))));
        const QImage raster = testing::rasterSceneFrame(t);
        const double difference = testing::distantDifference(gl, raster);
        // Upside down would be far off: the comparison can tell.
        const double upsideDown = testing::distantDifference(gl.mirrored(false, true), raster);
        EXPECT_LT(difference, 6.0) << "t = " << t;
        EXPECT_GT(upsideDown, 3 * difference) << "t = " << t;
    }
}

TEST_F(GpuSceneOpenGl, SceneWindowSwapsItsFramesThroughOpenGl) {
    context.doneCurrent();
    auto host = std::make_unique<QWidget>();
    host->resize(900, 600);
    host->show();
    // Long enough for llvmpipe's first frame, which waits for the paint engine's shaders to compile.
    auto run = runGpuCinematicBenchmark(host.get(), 20s);
    VANTREL_EVENTUALLY(host->findChild<QDialog*>(QStringLiteral("gpuSceneDialog")));
    auto* scene = host->findChild<GpuStressTestScene*>();
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->rendersWithOpenGl());
    // The screen as the user sees it, a few frames in: the scene full screen, the overlay composited
    // over the widget.
    QPointer<QWidget> progress = scene->findChild<QWidget*>(QStringLiteral("gpuSceneProgress"));
    VANTREL_EVENTUALLY_WITHIN(!progress || progress->property("value").toInt() > 0, 30000);
    QTest::qWait(300);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QImage shot = screen->grabWindow(0).toImage();
        EXPECT_TRUE(shot.save(testing::gpuSceneReviewFile(QStringLiteral("gpu_scene_window_opengl.png"))));
    }
    const GpuVisualMetrics metrics = testing::await(std::move(run));
    EXPECT_GE(metrics.frames, 1);
    EXPECT_GT(metrics.averageFps, 0.0);
    // Mesa's llvmpipe draws with the processor: the metrics name it.
    EXPECT_TRUE(isSoftwareRenderer(metrics.softwareRenderer)) << metrics.softwareRenderer.toStdString();
    VANTREL_EVENTUALLY(!host->findChild<QDialog*>(QStringLiteral("gpuSceneDialog")));
}

}  // namespace
}  // namespace vantrel
