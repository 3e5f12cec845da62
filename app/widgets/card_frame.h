#pragma once

#include <QColor>
#include <QFrame>

namespace vantrel {

// A dialog's card: the dark surface with a faint wash of the accent colour at its top and a hairline
// border in it. A press on the card is its own, never the barrier's behind it.
class CardFrame : public QFrame {
    Q_OBJECT
public:
    explicit CardFrame(int radius, QWidget* parent = nullptr);
    void setAccent(const QColor& accent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int _radius;
    QColor _accent;
};

}  // namespace vantrel
