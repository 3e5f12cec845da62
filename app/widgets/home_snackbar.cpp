/*
 * Shows a rounded, coloured message bar centred near the bottom of its parent widget. showMessage
 * changes nothing on screen itself: it hands the snack queue the text, a duration and a callback,
 * and the queue runs _present through that callback when the message's turn comes. _present fills
 * the label, sets the close button's visibility and lets _place work out the geometry, which the
 * event filter repeats when the parent is resized. Closing by hand hides the bar and tells the
 * queue.
 */
#include "app/widgets/home_snackbar.h"

#include "app/widgets/labels.h"
#include "app/widgets/snack_queue.h"
#include "app/widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

namespace vantrel {

HomeSnackbar::HomeSnackbar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("snackbar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 12, 18, 12);
    _label = new QLabel(this);
    // Messages carry entry names and error details: text, never markup.
    _label->setTextFormat(Qt::PlainText);
    _label->setObjectName(QStringLiteral("snackbarText"));
    _label->setWordWrap(true);
    styleLabel(_label, 14, Qt::white, 600);
    row->addWidget(_label);
    _close = new QToolButton(this);
    _close->setObjectName(QStringLiteral("snackbarClose"));
    _close->setText(QStringLiteral("✕"));
    _close->setAccessibleName(QStringLiteral("Fermer le message"));
    _close->setToolTip(QStringLiteral("Fermer"));
    _close->setCursor(Qt::PointingHandCursor);
    _close->setFixedSize(28, 28);
    _close->setStyleSheet(
        QStringLiteral("QToolButton#snackbarClose { color: white; background: transparent; border: none;"
                       " border-radius: 14px; font-weight: bold; }"
                       "QToolButton#snackbarClose:hover { background: rgba(255, 255, 255, 40); }"));
    // Hidden before the queue is told: should the queue present the next message at once in this
    // same widget, a later hide() would take that one away.
    connect(_close, &QToolButton::clicked, this, [this] {
        hide();
        snackClosed(this);
    });
    _close->hide();
    row->addWidget(_close, 0, Qt::AlignTop);
    if (parent) parent->installEventFilter(this);
    hide();
}

// The default of 4000 ms holds for Success and Info. For Error and Notice it is first raised to
// 8000 and then passed to readingTimeMs with the text.
void HomeSnackbar::showMessage(const QString& text, Kind kind, QColor background, int durationMs) {
    // The callback may run after this widget is gone, so it holds a guarded pointer and answers
    // null then.
    QPointer<HomeSnackbar> self(this);
    const bool error = kind == Kind::Error || kind == Kind::Notice;
    queueSnack(this, {.text = text,
                      .durationMs =
                          error ? readingTimeMs(text, std::max(durationMs, kHomeErrorSnackMs)) : durationMs,
                      .background = background,
                      .lasting = error,
                      .present = [self, text, kind, background]() -> QWidget* {
                          if (!self) return nullptr;
                          self->_present(text, kind, background);
                          return self;
                      }});
}

void HomeSnackbar::_present(const QString& text, Kind kind, const QColor& background) {
    _kind = kind;
    _background = background;
    switch (kind) {
        case Kind::Success:
            setProperty("kind", QStringLiteral("success"));
            break;
        case Kind::Error:
            setProperty("kind", QStringLiteral("error"));
            break;
        case Kind::Info:
        case Kind::Notice:
            setProperty("kind", QStringLiteral("info"));
            break;
    }
    _label->setText(text);
    // Set before _place, which reads the button's visibility to reserve its width.
    _close->setVisible(kind == Kind::Error || kind == Kind::Notice);
    _place();
    show();
    raise();
    update();
}

QString HomeSnackbar::text() const {
    return _label->text();
}

void HomeSnackbar::_place() {
    if (!parentWidget()) return;
    // A parent 500 px wide allows 460, one of 1000 px allows 560.
    const int maxW = std::min(560, parentWidget()->width() - 40);
    // The close button of an error takes its place beside the text.
    const int button = _close->isVisibleTo(this) ? _close->width() + layout()->spacing() : 0;
    _label->setMaximumWidth(maxW - 36 - button);
    adjustSize();
    // A wrapped label hints a narrow width; a long message reads better as wide as allowed.
    _label->ensurePolished();
    // 36 is the two side margins of 18. A text 300 px long without a button asks for 338, which
    // wins over the minimum of 260.
    const int textW = _label->fontMetrics().horizontalAdvance(_label->text()) + 36 + 2 + button;
    const int w = std::min(maxW, std::max({260, sizeHint().width(), textW}));
    const int h = heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height();
    setGeometry((parentWidget()->width() - w) / 2, parentWidget()->height() - h - 24, w, h);
}

void HomeSnackbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_background);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

bool HomeSnackbar::eventFilter(QObject* watched, QEvent* event) {
    // A hidden bar needs no move, since _present places it before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) _place();
    return false;
}

}  // namespace vantrel
