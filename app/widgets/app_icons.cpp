/*
 * Renders each SVG resource into one transparent pixmap per listed pixel size and collects them in
 * a fresh QIcon on every call.
 */
#include "app/widgets/icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library must be registered by hand before first use.
static void initVantrelAssets() {
    // Q_INIT_RESOURCE does not work inside a namespace, so this function has to stay outside
    // vantrel.
    Q_INIT_RESOURCE(assets);
}

namespace vantrel {

namespace {

QIcon renderIcon(const QString& resource, std::initializer_list<int> sizes) {
    initVantrelAssets();
    QSvgRenderer renderer(resource);
    QIcon icon;
    // A resource that is missing or not valid SVG gives an empty icon, not an error.
    if (!renderer.isValid()) return icon;
    for (const int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon vantrelWindowIcon() {
    return renderIcon(QStringLiteral(":/vantrel/icons/vantrel_logo.svg"), {16, 24, 32, 48, 64, 128, 256});
}

QIcon vantrelTrayIcon() {
    return renderIcon(QStringLiteral(":/vantrel/icons/vantrel_tray.svg"), {16, 20, 24, 32, 48, 64});
}

}  // namespace vantrel
