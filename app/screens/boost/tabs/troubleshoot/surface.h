#pragma once

#include <QColor>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace vantrel::troubleshoot {

// A widget on a rounded surface it paints itself: a fill, an optional 1 px border, a corner radius. The
// troubleshoot tab rebuilds its result view whenever a diagnosis ends; painted surfaces spare it the
// style-sheet parse and polish that each of its dozens of tinted parts would otherwise cost.
template <typename Base>
class Surface : public Base {
public:
    using Base::Base;
    void setSurface(const QColor& fill, const QColor& border, qreal radius) {
        _fill = fill;
        _border = border;
        _radius = radius;
        this->update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (_radius <= 0 && !_border.isValid()) {
            QPainter(this).fillRect(this->rect(), _fill);  // a square fill: a line, a divider
        } else {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(_border.isValid() && _border.alpha() > 0 ? QPen(_border, 1.0) : QPen(Qt::NoPen));
            painter.setBrush(_fill);
            const qreal radius = std::min(_radius, qreal(std::min(this->width(), this->height())) / 2);
            painter.drawRoundedRect(QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        Base::paintEvent(event);
    }

private:
    QColor _fill;
    QColor _border;
    qreal _radius = 0;
};

using SurfaceWidget = Surface<QWidget>;
using SurfaceLabel = Surface<QLabel>;

}  // namespace vantrel::troubleshoot
