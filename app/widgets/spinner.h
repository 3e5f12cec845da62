#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QRectF;
class QTimer;

namespace vantrel {

// A thin ring with a gap, turning while shown: the busy sign of every screen.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, int size = 16, QColor color = QColor(0xFF, 0xFF, 0xFF, 0x8C));

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* _timer;
    QColor _color;
    int _angle = 0;
};

// The busy ring itself: three quarters of a circle inside `box`, turned by `angle` degrees. Spinner
// and ActionButton draw with it, so every busy sign looks the same.
void paintBusyRing(QPainter& painter, const QRectF& box, const QColor& color, int angle, qreal stroke);

}  // namespace vantrel
