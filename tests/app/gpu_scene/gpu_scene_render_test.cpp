// The painter's frames, rendered for review into build/linux/review/: through QPainter's raster engine
// here, through OpenGL in gpu_scene_opengl_test.cpp.
#include "gpu_scene_review.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using testing::distantDifference;
using testing::gpuSceneReviewFile;
using testing::rasterSceneFrame;

TEST(GpuSceneRender, RasterFramesAtStartAndHalfway) {
    const QImage start = rasterSceneFrame(0.0);
    const QImage halfway = rasterSceneFrame(0.5);
    EXPECT_TRUE(start.save(gpuSceneReviewFile(QStringLiteral("gpu_scene_raster_t0.png"))));
    EXPECT_TRUE(halfway.save(gpuSceneReviewFile(QStringLiteral("gpu_scene_raster_t05.png"))));
    // The same t paints the same picture; another t moves the whole scene, not a few dots.
    EXPECT_EQ(rasterSceneFrame(0.5), halfway);
    EXPECT_GT(distantDifference(start, halfway), 8.0);
}

TEST(GpuSceneRender, AnyAreaIsCoveredAndLit) {
    // A small window: the meshes keep their size in cells, and every pixel is painted.
    QImage frame(320, 200, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        GpuScenePainter(0.3).paint(painter, QSizeF(frame.size()));
    }
    int lit = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            ASSERT_EQ(qAlpha(p), 255) << "unpainted at " << x << "," << y;
            lit += qGray(p) > 80;
        }
    }
    // The additive meshes brighten most of the middle of the picture.
    EXPECT_GT(lit, frame.width() * frame.height() / 4);
}

}  // namespace
}  // namespace vantrel
