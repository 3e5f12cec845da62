#pragma once

#include <QColor>
#include <QWidget>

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

}  // namespace vantrel
