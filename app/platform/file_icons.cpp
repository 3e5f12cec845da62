#include "app/platform/file_icons.h"

#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace vantrel::platform {

namespace {
const QSize kLargest(256, 256);
}

bool writeFileIconPng(const QString& path, const QString& outputPath) {
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ||
        ext == QLatin1String("bmp")) {
        QImage image(path);
        if (image.isNull()) return false;
        if (image.width() > kLargest.width() || image.height() > kLargest.height()) {
            image = image.scaled(kLargest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        return image.save(outputPath, "PNG");
    }

    // The desktop theme's icon for the file's type. No stock picture from the widget style stands in for
    // a missing one: a generic page kept as the entry's icon would hide the tile's own placeholder.
    const QIcon icon = QAbstractFileIconProvider().icon(info);
    if (icon.isNull()) return false;
    QSize size = kLargest;
    const QList<QSize> sizes = icon.availableSizes();
    if (!sizes.isEmpty()) {
        size = sizes.first();
        for (const QSize& s : sizes) {
            if (s.width() <= kLargest.width() && s.width() > size.width()) size = s;
        }
    }
    const QPixmap pixmap = icon.pixmap(size);
    return !pixmap.isNull() && pixmap.save(outputPath, "PNG");
}

}  // namespace vantrel::platform
