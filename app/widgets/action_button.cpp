/*
 * Paints a push button entirely by hand: background, border, focus ring and a centred icon and
 * label. The setters and hover handlers record state and request a repaint, and paintEvent derives
 * the colours and layout from that state each time. While busy, a timer advances the angle that
 * paintEvent hands to the ring, which takes the icon's place.
 */
#include "app/widgets/action_button.h"

#include "app/widgets/spinner.h"
#include "app/widgets/theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace vantrel {

ActionButton::ActionButton(const QString& text, const QColor& color, Look look, QWidget* parent)
    : QPushButton(text, parent), _color(color), _look(look) {
    // Enter in a field of the same dialog must not also press whichever button Qt thinks is default.
    setAutoDefault(false);
    setDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    _spin = new QTimer(this);
    // At 16 ms a tick and 8 degrees a step, a full turn takes 45 ticks, about 0.72 s. The modulo
    // brings 352 + 8 back to 0.
    _spin->setInterval(16);
    connect(_spin, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
}

void ActionButton::setGlyph(Glyph glyph) {
    _glyph = glyph;
    update();
}

void ActionButton::setColor(const QColor& color) {
    _color = color;
    update();
}

void ActionButton::setBusy(bool busy, const QString& busyText) {
    // Repeating the current state leaves the running timer alone. The enabled state is not touched
    // here, so a caller that wants presses ignored while busy must also disable the button.
    if (_busy == busy && _busyText == busyText) return;
    _busy = busy;
    _busyText = busyText;
    if (_busy)
        _spin->start();
    else
        _spin->stop();
    setAccessibleName(shownText());
    update();
}

QSize ActionButton::sizeHint() const {
    return QSize(200, 46);
}

void ActionButton::enterEvent(QEnterEvent* e) {
    _hover = true;
    update();
    QPushButton::enterEvent(e);
}

void ActionButton::leaveEvent(QEvent* e) {
    _hover = false;
    update();
    QPushButton::leaveEvent(e);
}

void ActionButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool hot = enabled && (_hover || isDown());
    // The half-pixel inset keeps the 1 px border, which straddles its path, inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    QColor background = Qt::transparent;
    QColor border = Qt::transparent;
    QColor foreground = Qt::white;
    switch (_look) {
        case Look::Filled:
            background = hot ? _color.lighter(112) : _color;
            // A disabled button that is busy fades less (0.75 against 0.4) and keeps white text,
            // so running work does not look merely unavailable.
            if (!enabled) background = withAlphaSet(_color, _busy ? 0.75 : 0.4);
            foreground = enabled || _busy ? QColor(Qt::white) : palette::white(0.6);
            break;
        case Look::Tonal:
            background = withAlphaSet(_color, hot ? 0.26 : 0.16);
            foreground = theme::readableAccent(_color);
            if (!enabled) foreground = withAlphaSet(foreground, 0.5);
            break;
        case Look::Outlined:
            background = hot ? withAlphaSet(_color, 0.12) : QColor(Qt::transparent);
            border = withAlphaSet(_color, enabled ? 0.8 : 0.35);
            foreground = enabled ? _color.lighter(115) : withAlphaSet(_color, 0.45);
            break;
    }
    if (isDown()) background = background.darker(108);
    p.setPen(border.alpha() ? QPen(border, 1.0) : QPen(Qt::NoPen));
    p.setBrush(background);
    p.drawRoundedRect(r, 12, 12);
    if (hasFocus() && enabled) {
        p.setPen(QPen(palette::white(0.55), 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring moves in by 1.5 px and its radius drops by the same amount, 12 to 10.5, so its
        // corners stay parallel to the outer ones.
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 10.5, 10.5);
    }

    const QString label = shownText();
    const QFontMetrics fm(font());
    const int iconSize = 18;
    const int gap = 10;
    const bool withIcon = _busy || _glyph.has_value();
    const int textWidth = label.isEmpty() ? 0 : fm.horizontalAdvance(label);
    // The gap counts when icon and text are both present. With 92 px of text in a 200 px button,
    // 18 + 10 + 92 = 120, so the icon starts at 40 and the text at 68.
    const int total = (withIcon ? iconSize : 0) + (withIcon && textWidth ? gap : 0) + textWidth;
    qreal x = (width() - total) / 2.0;
    const QRectF iconBox(x, (height() - iconSize) / 2.0, iconSize, iconSize);
    if (_busy) {
        paintBusyRing(p, iconBox.adjusted(1.5, 1.5, -1.5, -1.5), foreground, _angle, 2.2);
    } else if (_glyph) {
        paintGlyph(p, *_glyph, iconBox, foreground);
    }
    if (withIcon) x += iconSize + (textWidth ? gap : 0);
    if (textWidth) {
        p.setPen(foreground);
        p.setFont(font());
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
}

}  // namespace vantrel
