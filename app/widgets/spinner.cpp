/*
 * Turns a ring by timer ticks that run only between the widget's show and hide events, so a hidden
 * spinner asks for no repaints.
 */
#include "app/widgets/spinner.h"

#include <QPainter>
#include <QPen>
#include <QTimer>

namespace vantrel {

Spinner::Spinner(QWidget* parent, int size, QColor color)
    : QWidget(parent), _timer(new QTimer(this)), _color(color) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
        // At 8 degrees per 16 ms tick, a full turn takes 45 ticks, about 0.72 s.
        _angle = (_angle + 8) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent*) {
    _timer->start();
}

void Spinner::hideEvent(QHideEvent*) {
    _timer->stop();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, width() / 8.0);
    // Half the pen's width falls outside the arc's box, so the inset keeps the ring uncut: size 16
    // gives stroke 2 and a 12 by 12 box.
    const qreal inset = stroke;
    paintBusyRing(p, QRectF(inset, inset, width() - 2 * inset, height() - 2 * inset), _color, _angle, stroke);
}

void paintBusyRing(QPainter& painter, const QRectF& box, const QColor& color, int angle, qreal stroke) {
    painter.save();
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // drawArc counts sixteenths of a degree counter-clockwise; the minus makes a growing angle
    // turn clockwise.
    painter.drawArc(box, -angle * 16, 270 * 16);
    painter.restore();
}

}  // namespace vantrel
