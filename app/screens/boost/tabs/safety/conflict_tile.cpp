/*
 * Lays out and paints findings as tiles inside a single widget. The tile's constructor turns a
 * finding into a badge, a name and a list of lines. place() then computes the rectangles for a
 * given width, and both heightAt() and paint() read that one result, so measured and drawn text
 * agree. ConflictList stacks the tiles top to bottom: layouts ask it for a total height through
 * heightForWidth(), and paintEvent() walks the same stack to find the tiles to draw. The texts are
 * fixed at construction, which is what lets heights and placements be cached without being
 * cleared.
 */
#include "app/screens/boost/tabs/safety/conflict_tile.h"

#include "app/widgets/view_parts.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSizePolicy>
#include <QStringList>

#include <algorithm>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

// Tile geometry in pixels, with kGap between the texts of a tile and kTileSpacing between two
// tiles. place() measures with kWrap and paint() draws with it, so text breaks at the same points
// in both.
constexpr int kLeft = 14;
constexpr int kTop = 10;
constexpr int kRight = 14;
constexpr int kBottom = 11;
constexpr int kGap = 5;
constexpr int kBadgeGap = 10;
constexpr int kBadgePadding = 7;
constexpr int kTileSpacing = 8;
constexpr int kWrap = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// Keeps the requested width and takes just the height from the font metrics. The 100000 is room
// enough for wrapped text to grow downwards. The width is held at 1 or more because a wide badge
// in a narrow tile can leave the name zero or negative space.
QRect wrapped(const QFont& font, int x, int y, int width, const QString& text) {
    const QRect bounds =
        QFontMetrics(font).boundingRect(QRect(x, y, std::max(width, 1), 100000), kWrap, text);
    return QRect(x, y, std::max(width, 1), bounds.height());
}

}  // namespace

std::pair<QString, QColor> ConflictTile::badgeOf(const DetectedConflict& conflict) {
    if (conflict.origin == PriorOptOrigin::Vantrel) return {QStringLiteral("VANTREL"), palette::kToneInfo};
    switch (conflict.severity) {
        case ConflictSeverity::Critical:
            return {QStringLiteral("CRITIQUE"), palette::kToneDanger};
        case ConflictSeverity::Warning:
            return {QStringLiteral("ATTENTION"), palette::kToneCaution};
        // Info leaves the switch and shares the return below with a severity value outside the
        // named ones, so a badge is returned in every case.
        case ConflictSeverity::Info:
            break;
    }
    return {QStringLiteral("INFO"), palette::kToneInfo};
}

// The origin decides the lines: own work gets one fixed sentence in place of the description and
// advice, while evidence can follow in either case. Empty texts add no line, so they leave no
// stray gap in the layout.
ConflictTile::ConflictTile(const DetectedConflict& conflict) : _id(conflict.id), _name(conflict.name) {
    std::tie(_badge, _color) = badgeOf(conflict);
    if (conflict.origin == PriorOptOrigin::Vantrel) {
        _lines.append(
            {LineRole::OwnWork, QStringLiteral("Modification appliquée par Vantrel lors d'un précédent "
                                               "boost. Aucune action requise.")});
    } else {
        if (!conflict.description.isEmpty()) _lines.append({LineRole::Description, conflict.description});
        if (!conflict.recommendation.isEmpty())
            _lines.append({LineRole::Advice, QStringLiteral("Conseil : ") + conflict.recommendation});
    }
    if (conflict.evidence && !conflict.evidence->isEmpty())
        _lines.append({LineRole::Evidence, *conflict.evidence});
}

// place() measures with this font and paint() draws with it. A font chosen separately in either
// place would make text overflow its rectangle or leave blank space.
QFont ConflictTile::lineFont(LineRole role) {
    switch (role) {
        case LineRole::Advice:
            return uiFont(12, QFont::Medium);
        case LineRole::Evidence: {
            QFont font = uiFont(11);
            font.setItalic(true);
            return font;
        }
        case LineRole::Description:
        case LineRole::OwnWork:
            break;
    }
    return uiFont(12);
}

QColor ConflictTile::lineColor(LineRole role) const {
    switch (role) {
        // Advice takes the badge's colour, which ties it to the severity shown above it.
        case LineRole::Advice:
            return _color;
        case LineRole::Evidence:
            return withAlphaScaled(palette::kText, 0.45);
        case LineRole::Description:
        case LineRole::OwnWork:
            break;
    }
    return withAlphaScaled(palette::kText, 0.72);
}

// Holds one placement, for the last width asked. The returned reference points into that cache, so
// a later call with another width overwrites what it refers to.
const ConflictTile::Placement& ConflictTile::place(int width) const {
    if (_placement.width == width) return _placement;
    Placement p;
    p.width = width;
    const int inner = std::max(40, width - kLeft - kRight);
    const QFont badgeFont = uiFont(9.5, QFont::Bold);
    const QFont nameFont = uiFont(13, QFont::Bold);
    const QFontMetrics badgeMetrics(badgeFont);
    const int badgeWidth = badgeMetrics.horizontalAdvance(_badge) + 2 * kBadgePadding;
    const int badgeHeight = badgeMetrics.height() + 4;
    const int nameX = kLeft + badgeWidth + kBadgeGap;
    // With a width of 300 and a badge 60 wide, inner is 272, the name starts at 84 and is 202
    // wide, so it ends at 286, leaving the right margin of 14.
    p.name = wrapped(nameFont, nameX, kTop, inner - badgeWidth - kBadgeGap, _name);
    // The badge sits on the name's first line.
    const int firstLine = QFontMetrics(nameFont).height();
    p.badge = QRect(kLeft, kTop + std::max(0, (firstLine - badgeHeight) / 2), badgeWidth, badgeHeight);
    int y = std::max(p.name.bottom(), p.badge.bottom()) + 1;
    for (const Line& line : _lines) {
        y += kGap;
        const QRect r = wrapped(lineFont(line.role), kLeft, y, inner, line.text);
        p.lines << r;
        y = r.bottom() + 1;
    }
    p.height = y + kBottom;
    _placement = p;
    return _placement;
}

int ConflictTile::heightAt(int width) const {
    return place(width).height;
}

void ConflictTile::paint(QPainter& painter, const QRect& area) const {
    const Placement& p = place(area.width());
    painter.save();
    // Placements are relative to the tile's own corner, so moving the origin lets one cached
    // layout serve wherever the tile sits in the list.
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::kHairline, 1));
    painter.setBrush(withAlphaScaled(palette::kText, 0.025));
    // The half-pixel inset centres the one-pixel outline on pixel rows, keeping it sharp and
    // inside the tile.
    painter.drawRoundedRect(QRectF(0, 0, area.width(), p.height).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaScaled(_color, 0.16));
    painter.drawRoundedRect(p.badge, 5, 5);
    painter.setFont(uiFont(9.5, QFont::Bold));
    painter.setPen(_color);
    painter.drawText(p.badge, Qt::AlignCenter, _badge);

    painter.setFont(uiFont(13, QFont::Bold));
    painter.setPen(palette::kText);
    painter.drawText(p.name, kWrap, _name);

    // place() adds one rectangle per line in the same order, so the index i matches in both lists.
    for (qsizetype i = 0; i < _lines.size(); ++i) {
        painter.setFont(lineFont(_lines[i].role));
        painter.setPen(lineColor(_lines[i].role));
        painter.drawText(p.lines[i], kWrap, _lines[i].text);
    }
    painter.restore();
}

// --- ConflictList ---

ConflictList::ConflictList(const QList<DetectedConflict>& conflicts, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("conflictList"));
    _tiles.reserve(conflicts.size());
    QStringList spoken;
    for (const DetectedConflict& c : conflicts) {
        _tiles.append(ConflictTile(c));
        const ConflictTile& tile = _tiles.back();
        QStringList parts{tile.badgeText(), tile.name()};
        for (const ConflictTile::Line& line : tile.lines()) parts << line.text;
        // Gives each finding one line of spoken text: badge, name, then its lines in display
        // order.
        spoken << parts.join(QStringLiteral(" — "));
    }
    // Nothing of the list is a widget of its own: assistive tools read it as one text.
    setAccessibleName(QStringLiteral("Détail complet de l'analyse"));
    setAccessibleDescription(spoken.join(QLatin1Char('\n')));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the size policy, layouts would not use heightForWidth() and the list
    // would get a height unrelated to its wrapped text.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Must stack tiles as paintEvent() does, or the reported rectangles would not match what is drawn.
QList<QRect> ConflictList::tileRects() const {
    QList<QRect> rects;
    int y = 0;
    for (const ConflictTile& tile : _tiles) {
        const int h = tile.heightAt(width());
        rects << QRect(0, y, width(), h);
        y += h + kTileSpacing;
    }
    return rects;
}

int ConflictList::heightForWidth(int width) const {
    // Layouts ask again and again, at the few widths they try.
    const auto known = _heights.constFind(width);
    if (known != _heights.cend()) return *known;
    int height = 0;
    for (const ConflictTile& tile : _tiles) height += tile.heightAt(width);
    // Spacing goes between tiles, not after the last: three tiles of 60 give 180 + 16 = 196. The
    // max keeps an empty list at 0 instead of -8.
    height += kTileSpacing * std::max<int>(0, int(_tiles.size()) - 1);
    _heights.insert(width, height);
    return height;
}

// A layout asks the height at the width it gives; the hints need no text laid out.
QSize ConflictList::sizeHint() const {
    return QSize(360, 90 * int(_tiles.size()));
}

QSize ConflictList::minimumSizeHint() const {
    return QSize(200, 0);
}

void ConflictList::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    int y = 0;
    for (const ConflictTile& tile : _tiles) {
        const int h = tile.heightAt(width());
        const QRect area(0, y, width(), h);
        if (area.intersects(dirty)) tile.paint(painter, area);
        // Tiles run downwards, so once one starts below the dirty area the rest do too and need no
        // measuring.
        if (y > dirty.bottom()) break;
        y += h + kTileSpacing;
    }
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_conflict_tile.cpp"
