#pragma once

#include "app/models/detected_conflict.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <utility>

class QPainter;

namespace vantrel::boosttabs {

// One finding as the analysis shows it: its badge, its name and the lines its origin calls for. It lays
// itself out at a given width and paints itself; ConflictList holds them.
class ConflictTile {
public:
    enum class LineRole { Description, Advice, OwnWork, Evidence };
    struct Line {
        LineRole role;
        QString text;
    };

    explicit ConflictTile(const DetectedConflict& conflict);

    // The badge of a finding: the application's own work first, whatever its severity.
    static std::pair<QString, QColor> badgeOf(const DetectedConflict& conflict);

    QString id() const { return _id; }
    QString badgeText() const { return _badge; }
    QColor badgeColor() const { return _color; }
    QString name() const { return _name; }
    // What the tile shows below its name, top to bottom.
    const QList<Line>& lines() const { return _lines; }
    static QFont lineFont(LineRole role);

    // The height its texts need at this width.
    int heightAt(int width) const;
    // Paints the tile into the rectangle (whose width it was laid out at).
    void paint(QPainter& painter, const QRect& area) const;

private:
    struct Placement {
        int width = -1;
        int height = 0;
        QRect badge;
        QRect name;
        QList<QRect> lines;
    };
    const Placement& place(int width) const;
    QColor lineColor(LineRole role) const;

    QString _id;
    QString _badge;
    QColor _color;
    QString _name;
    QList<Line> _lines;
    mutable Placement _placement;  // for the last width asked
};

// The findings of an analysis, one tile under the other, drawn by one widget: an analysis may list a
// hundred findings, and a widget (or a card of labels) per finding made the tab slow to open. Only the
// tiles in the area being painted are drawn.
class ConflictList final : public QWidget {
    Q_OBJECT
public:
    explicit ConflictList(const QList<DetectedConflict>& conflicts, QWidget* parent = nullptr);

    const QList<ConflictTile>& tiles() const { return _tiles; }
    // Where each tile sits at the widget's current width.
    QList<QRect> tileRects() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ConflictTile> _tiles;
    mutable QHash<int, int> _heights;  // width -> height
};

}  // namespace vantrel::boosttabs
