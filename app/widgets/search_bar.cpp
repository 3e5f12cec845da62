/*
 * Draws a rounded search field with an icon, a line edit and a clear button, and reports through
 * two callbacks. User edits arrive in _onTextChanged, which calls back first and then fades the
 * button; setText changes the field silently, and _clearSearch does its own reporting. One 200 ms
 * animation drives the button's opacity, its direction deciding between fading in and out. An
 * event filter on the line edit follows the focus, which then colours the icon, border and glow.
 */
#include "app/widgets/search_bar.h"

#include "app/widgets/icons.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>

namespace vantrel {

// Either callback may be empty: both are tested before they are called. The widgets and the
// animation are children of the bar, so Qt deletes them with it.
SearchBar::SearchBar(QString hintText, std::function<void(const QString&)> onChanged,
                     std::function<void()> onClear, QWidget* parent)
    : QFrame(parent),
      _hintText(std::move(hintText)),
      _onChanged(std::move(onChanged)),
      _onClear(std::move(onClear)) {
    setObjectName(QStringLiteral("searchBar"));
    setMinimumHeight(54);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 10, 0);
    row->setSpacing(10);

    _icon = new QLabel(this);
    _icon->setObjectName(QStringLiteral("searchIcon"));
    _icon->setFixedSize(20, 20);
    row->addWidget(_icon);

    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("searchInput"));
    _field->setPlaceholderText(_hintText);
    _field->setFrame(false);
    _field->setClearButtonEnabled(false);
    _field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; font-size: 16px; border: none; "
                       "padding: 14px 2px; }"));
    QPalette pal = _field->palette();
    pal.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, int(255 * 0.4)));
    _field->setPalette(pal);
    _field->installEventFilter(this);
    row->addWidget(_field, 1);

    _clear = new QToolButton(this);
    _clear->setObjectName(QStringLiteral("searchClear"));
    _clear->setIcon(glyphIcon(Glyph::Close, QColor(255, 255, 255, int(255 * 0.7)), 18));
    _clear->setIconSize(QSize(18, 18));
    _clear->setCursor(Qt::PointingHandCursor);
    _clear->setStyleSheet(
        QStringLiteral("QToolButton { background: transparent; border: none; padding: 6px; }"));
    // Fading by opacity leaves the button in the layout, so the field keeps its width when the
    // button appears or goes.
    _clearOpacity = new QGraphicsOpacityEffect(_clear);
    _clearOpacity->setOpacity(0.0);
    _clear->setGraphicsEffect(_clearOpacity);
    row->addWidget(_clear);
    connect(_clear, &QToolButton::clicked, this, [this] { _clearSearch(); });

    _animController = new QVariantAnimation(this);
    _animController->setDuration(200);
    _animController->setStartValue(0.0);
    _animController->setEndValue(1.0);
    connect(_animController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { _clearOpacity->setOpacity(v.toReal()); });

    // textEdited fires for the user's edits only, not for setText() or clear(); with textChanged,
    // setText would report its text again.
    connect(_field, &QLineEdit::textEdited, this, &SearchBar::_onTextChanged);
    _updateIcon();
}

void SearchBar::setText(const QString& text) {
    if (_field->text() == text) return;
    _field->setText(text);
    // A rebuilt field with text shows its clear button at once.
    _animController->stop();
    _animController->setDirection(QAbstractAnimation::Forward);
    _clearOpacity->setOpacity(text.isEmpty() ? 0.0 : 1.0);
    // Brings the animation's clock in line with the opacity just set: 200 ms for text, 0 for an
    // empty field.
    _animController->setCurrentTime(text.isEmpty() ? 0 : _animController->duration());
}

QString SearchBar::text() const {
    return _field->text();
}

qreal SearchBar::clearOpacity() const {
    return _clearOpacity->opacity();
}

void SearchBar::_onTextChanged(const QString& text) {
    if (_onChanged) _onChanged(text);
    if (!text.isEmpty()) {
        if (_clearOpacity->opacity() < 1.0 &&
            !(_animController->state() == QAbstractAnimation::Running &&
              _animController->direction() == QAbstractAnimation::Forward)) {
            _animController->setDirection(QAbstractAnimation::Forward);
            // A running fade-out only turns round where it stands: 50 ms into it the opacity is
            // 0.75, and it climbs back to 1 in another 50 ms.
            if (_animController->state() != QAbstractAnimation::Running) _animController->start();
        }
    } else {
        _animController->setDirection(QAbstractAnimation::Backward);
        if (_animController->state() != QAbstractAnimation::Running && _clearOpacity->opacity() > 0.0) {
            _animController->setCurrentTime(int(_clearOpacity->opacity() * _animController->duration()));
            _animController->start();
        }
    }
}

void SearchBar::_clearSearch() {
    _field->clear();
    // clear() does not emit textEdited, so the empty text is reported by hand, before onClear.
    if (_onChanged) _onChanged(QString());
    if (_onClear) _onClear();
    _animController->setDirection(QAbstractAnimation::Backward);
    if (_animController->state() != QAbstractAnimation::Running && _clearOpacity->opacity() > 0.0) {
        _animController->setCurrentTime(int(_clearOpacity->opacity() * _animController->duration()));
        _animController->start();
    }
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field) {
        if (event->type() == QEvent::FocusIn) _setFocus(true);
        if (event->type() == QEvent::FocusOut) _setFocus(false);
    }
    return QFrame::eventFilter(watched, event);
}

void SearchBar::_setFocus(bool focus) {
    if (_hasFocus == focus) return;
    _hasFocus = focus;
    _updateIcon();
    update();
}

void SearchBar::_updateIcon() {
    const QColor accent = palette().color(QPalette::Highlight);
    _icon->setPixmap(
        glyphPixmap(Glyph::Search, 20, _hasFocus ? accent : QColor(255, 255, 255, 128), devicePixelRatioF()));
}

void SearchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    // The margin is widest at the bottom, 6 px, because the glow is shifted 4 px down and painting
    // stops at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(3, 2, -3, -6);
    if (_hasFocus) {
        // Glow under the focused field.
        p.setPen(Qt::NoPen);
        for (int i = 4; i >= 1; --i) {
            QColor g = accent;
            // The widest layer comes first and is the faintest: i = 4 gives alpha 0.30 / 7.2 =
            // 0.04, i = 1 gives 0.17, so the glow thickens towards the box.
            g.setAlphaF(0.30 / (i * 1.8));
            p.setBrush(g);
            p.drawRoundedRect(box.translated(0, 4).adjusted(-i * 1.5, -i * 1.5, i * 1.5, i * 1.5), 12 + i,
                              12 + i);
        }
    }
    // The opaque fill comes after the glow and hides its middle, leaving only the rim.
    p.setBrush(QColor(0xFF1E1F24));
    p.setPen(QPen(_hasFocus ? accent : QColor(255, 255, 255, int(255 * 0.1)), 2));
    // The 2 px pen is centred on the path, so going 1 px inwards keeps the whole border inside the
    // box.
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 12, 12);
}

}  // namespace vantrel
