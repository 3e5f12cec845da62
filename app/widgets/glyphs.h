#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace vantrel {

// Small line icons drawn with QPainter, so the home screen needs no icon font or image files.
enum class Glyph {
    Rocket,
    Search,
    Close,
    ArrowRight,
    Edit,
    Delete,
    MoreVert,
    DragIndicator,
    Add,
    Folder,
    Image,
    Keyboard,
    Error,
    List,
    Label,
    Help,
    Settings,
    Upload,
    WavingHand,
    CheckCircle,
    Dashboard,
    Apps,
};

// Draws the glyph inside `box` (designed on a 24 × 24 grid) in `color`.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& color);
QPixmap glyphPixmap(Glyph glyph, int size, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 24);

}  // namespace vantrel
