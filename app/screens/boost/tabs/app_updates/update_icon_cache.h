#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace vantrel::boosttabs {

// The pictures of the updates tab's rows. A file is decoded once, and a picture or a letter tile is
// drawn once per size, so rebuilding a list of hundreds of rows only looks pixmaps up.
class UpdateIconCache {
public:
    // The icon of an update's row (_appUpdateIcon): the application's picture drawn whole inside a
    // square of `size` with 8-unit corners, or the letter tile of its name when the path is empty or
    // the file cannot be decoded.
    QPixmap icon(const QString& name, const QString& path, int size, qreal devicePixelRatio);
    // The fallback tile (_updateFallbackIcon): a square of `size` tinted blue, with the first character of
    // the name upper-cased ("?" for an empty name) in bold at 0.45 of the size.
    QPixmap letterTile(const QString& name, int size, qreal devicePixelRatio);
    // The picture alone; a null pixmap when the file cannot be decoded.
    QPixmap picture(const QString& path, int size, qreal devicePixelRatio);

    // How many files were read so far (tests check that each is read once).
    int decodedFiles() const { return int(_decoded.size()); }

    static QString initialOf(const QString& name);

private:
    QHash<QString, QImage> _decoded;  // a null image: the file could not be decoded
    QHash<QString, QPixmap> _pictures;
    QHash<QString, QPixmap> _tiles;
};

}  // namespace vantrel::boosttabs
