#pragma once

// What the scene's render tests share: the review folder, a raster frame, and the comparison of two
// frames seen from afar.
#include "app/widgets/gpu_scene/gpu_scene_painter.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace vantrel::testing {

inline QString gpuSceneReviewFile(const QString& name) {
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

inline QImage rasterSceneFrame(double t, QSize size = QSize(1920, 1080)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    GpuScenePainter(t).paint(painter, QSizeF(size));
    return image;
}

// The mean difference per colour channel (0 to 255) between two frames shrunk to 96 x 54: the
// anti-aliasing, blur and gradient dithering of two canvases differ pixel by pixel, the picture does not.
inline double distantDifference(const QImage& a, const QImage& b) {
    const QImage small1 = a.convertToFormat(QImage::Format_RGB32)
                              .scaled(96, 54, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage small2 = b.convertToFormat(QImage::Format_RGB32)
                              .scaled(96, 54, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < small1.height(); ++y) {
        for (int x = 0; x < small1.width(); ++x) {
            const QRgb p = small1.pixel(x, y);
            const QRgb q = small2.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * small1.width() * small1.height());
}

}  // namespace vantrel::testing
