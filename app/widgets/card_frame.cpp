/*
 * Paints a rounded card in three layers over one path, tinted by a stored accent; changing the
 * accent only schedules a repaint.
 */
#include "app/widgets/card_frame.h"

#include "app/widgets/theme.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace vantrel {

CardFrame::CardFrame(int radius, QWidget* parent)
    : QFrame(parent), _radius(radius), _accent(QColor(palette::kDefaultAccent)) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void CardFrame::setAccent(const QColor& accent) {
    _accent = accent;
    update();
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the 1 px pen centred on the path stays inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, _radius, _radius);
    p.fillPath(shape, QColor(palette::kSurface));
    // Ends 150 px down whatever the card's height; below that the transparent last stop carries
    // on.
    QLinearGradient wash(0, 0, 0, 150);
    wash.setColorAt(0, withAlphaSet(_accent, 0.16));
    wash.setColorAt(1, withAlphaSet(_accent, 0.0));
    p.fillPath(shape, wash);
    p.setPen(QPen(withAlphaSet(_accent.lighter(130), 0.22), 1.0));
    p.drawPath(shape);
}

void CardFrame::mousePressEvent(QMouseEvent* event) {
    // An ignored press would go on to the parent widget.
    event->accept();
}

}  // namespace vantrel
