#include "app/platform/file_icons.h"

#include <QFileInfo>
#include <QImage>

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

    // Nothing else: the desktop theme's icon for a program or a document is its type's generic page, not
    // the program's own icon, and kept as the entry's icon it would hide the tile's own placeholder.
    return false;
}

}  // namespace vantrel::platform
