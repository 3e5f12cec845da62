#pragma once

#include <QColor>
#include <QPainter>
#include <QPolygonF>
#include <QRect>

namespace vantrel::boosttabs::uninstallstyle {

// The tab's own accent, whatever the screen's accent colour.
inline const QColor kOrange{0xFF, 0x8A, 0x3D};
inline const QColor kGreen{0x22, 0xC5, 0x5E};
inline const QColor kRed{0xEF, 0x44, 0x44};
inline const QColor kAmber{0xF5, 0xA6, 0x23};

// The tab's tick box: a filled rounded square with a white check in `tone`, or an outline in
// `outline` when unticked.
inline void paintCheckbox(QPainter& p, const QRect& box, bool ticked, const QColor& tone,
                          const QColor& outline) {
    const QRectF r = QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75);
    if (ticked) {
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        p.drawRoundedRect(r, 5, 5);
        QPen pen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QPointF o = r.topLeft();
        const qreal s = r.width() / 18.0;
        p.drawPolyline(QPolygonF(
            {o + QPointF(4.5 * s, 9.5 * s), o + QPointF(7.5 * s, 12.5 * s), o + QPointF(13.5 * s, 5.5 * s)}));
    } else {
        p.setPen(QPen(outline, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 5, 5);
    }
}

}  // namespace vantrel::boosttabs::uninstallstyle
