#pragma once

#include "app/widgets/icons.h"

#include <QColor>
#include <QPushButton>
#include <QString>

#include <optional>

class QTimer;

namespace vantrel {

// A full-width action button: icon and label, or the busy ring (with an optional text) while its
// action runs. Filled in its colour, tonal (a tint of it) or outlined.
class ActionButton : public QPushButton {
    Q_OBJECT
public:
    enum class Look { Filled, Tonal, Outlined };
    ActionButton(const QString& text, const QColor& color, Look look, QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    void setColor(const QColor& color);
    // While busy the label gives way to the ring followed by `busyText` (nothing when empty).
    void setBusy(bool busy, const QString& busyText = {});
    bool isBusy() const { return _busy; }
    // What the button shows right now.
    QString shownText() const { return _busy ? _busyText : text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor _color;
    Look _look;
    std::optional<Glyph> _glyph;
    bool _busy = false;
    bool _hover = false;
    QString _busyText;
    QTimer* _spin = nullptr;
    int _angle = 0;
};

}  // namespace vantrel
