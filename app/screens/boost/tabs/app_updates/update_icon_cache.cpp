/*
 * Turns an application's name and picture path into a square pixmap for a row. A request tries the
 * picture first and falls back to a letter tile when that comes back null. Decoded files are kept
 * by path, finished pixmaps by path or letter plus size and pixel ratio, so a repeated request
 * ends at a hash lookup. Nothing here removes an entry, so a path keeps its first decoded image as
 * long as the object lives.
 */
#include "app/screens/boost/tabs/app_updates/update_icon_cache.h"

#include "app/screens/boost/tabs/app_updates/app_updates_palette.h"
#include "app/widgets/view_parts.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <cmath>

namespace vantrel::boosttabs {

namespace {

constexpr qreal kCornerRadius = 8;

// The ratio belongs in the key: size 40 needs 40 pixels at ratio 1 but 60 at 1.5, and one pixmap
// could not serve both sharply.
QString sizeKey(const QString& what, int size, qreal devicePixelRatio) {
    return what + QLatin1Char('\n') + QString::number(size) + QLatin1Char('@') +
           QString::number(devicePixelRatio);
}

QPixmap blankSquare(int size, qreal devicePixelRatio) {
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(px, px);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

}  // namespace

QString UpdateIconCache::initialOf(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // A character outside the basic plane takes two code units; cut none in half.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

QPixmap UpdateIconCache::letterTile(const QString& name, int size, qreal devicePixelRatio) {
    const QString initial = initialOf(name);
    // Keyed by the initial, not the name, so names that start with the same letter share one tile
    // per size.
    const QString key = sizeKey(initial, size, devicePixelRatio);
    if (const auto found = _tiles.constFind(key); found != _tiles.constEnd()) return *found;

    QPixmap tile = blankSquare(size, devicePixelRatio);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF square(0, 0, size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaScaled(kUpdatesBlue, 0.18));
    painter.drawRoundedRect(square, kCornerRadius, kCornerRadius);
    QFont font = uiFont(size * 0.45, QFont::Bold);
    painter.setFont(font);
    painter.setPen(kUpdatesBlue);
    painter.drawText(square, Qt::AlignCenter, initial);
    // Painting ends before the pixmap is stored, since copying one that is still being painted
    // makes a deep copy.
    painter.end();
    _tiles.insert(key, tile);
    return tile;
}

QPixmap UpdateIconCache::picture(const QString& path, int size, qreal devicePixelRatio) {
    if (path.isEmpty()) return {};
    auto decoded = _decoded.constFind(path);
    // A failed decode is stored too, as a null image, so a bad file is not read again on the next
    // request.
    if (decoded == _decoded.constEnd()) decoded = _decoded.insert(path, QImage(path));
    if (decoded->isNull()) return {};

    const QString key = sizeKey(path, size, devicePixelRatio);
    if (const auto found = _pictures.constFind(key); found != _pictures.constEnd()) return *found;

    QPixmap square = blankSquare(size, devicePixelRatio);
    const int px = square.width();
    // Whole inside the square: the longer side fills it, the shorter is centred.
    const QImage scaled = decoded->scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    // Back to logical units. A 100 by 50 image at size 40 and ratio 1.5 scales to 60 by 30 pixels,
    // shown as 40 by 20 with 10 units free above and below.
    const QSizeF shown = QSizeF(scaled.size()) / devicePixelRatio;
    const QRectF target((size - shown.width()) / 2, (size - shown.height()) / 2, shown.width(),
                        shown.height());
    painter.drawImage(target, scaled);
    painter.end();
    _pictures.insert(key, square);
    return square;
}

QPixmap UpdateIconCache::icon(const QString& name, const QString& path, int size, qreal devicePixelRatio) {
    const QPixmap found = picture(path, size, devicePixelRatio);
    return found.isNull() ? letterTile(name, size, devicePixelRatio) : found;
}

}  // namespace vantrel::boosttabs
