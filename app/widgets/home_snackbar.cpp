#include "app/widgets/home_snackbar.h"

#include "app/widgets/labels.h"
#include "app/widgets/snack_queue.h"
#include "app/widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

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
    if (parent) parent->installEventFilter(this);
    hide();
}

void HomeSnackbar::showMessage(const QString& text, Kind kind, QColor background, int durationMs) {
    QPointer<HomeSnackbar> self(this);
    queueSnack(this, {.text = text,
                      .durationMs = durationMs,
                      .background = background,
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
            setProperty("kind", QStringLiteral("info"));
            break;
    }
    _label->setText(text);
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
    const int maxW = std::min(560, parentWidget()->width() - 40);
    _label->setMaximumWidth(maxW - 36);
    adjustSize();
    // A wrapped label hints a narrow width; a long message reads better as wide as allowed.
    _label->ensurePolished();
    const int textW = _label->fontMetrics().horizontalAdvance(_label->text()) + 36 + 2;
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
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) _place();
    return false;
}

}  // namespace vantrel
