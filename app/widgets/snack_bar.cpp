/*
 * Hands a message to the window's queue and draws it as a bar when its turn comes. show finds the
 * marked area above the context and queues a function that builds the bar; the constructor styles,
 * places and shows it, and an event filter places it again when the area is resized.
 */
#include "app/widgets/snack_bar.h"

#include "app/widgets/snack_queue.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPointer>

namespace vantrel {

QWidget* SnackBar::messageArea(QWidget* context) {
    for (QWidget* w = context; w; w = w->parentWidget()) {
        if (w->property("vantrelMessageArea").toBool()) return w;
    }
    return nullptr;
}

bool SnackBar::show(QWidget* context, const QString& text, int durationMs, const QColor& background) {
    QWidget* area = messageArea(context);
    if (!area) return false;
    // The bar is built later, when the area may be gone; the pointer is then null, present gives
    // null and the queue moves on to the next message.
    QPointer<QWidget> place(area);
    return queueSnack(area, {.text = text,
                             .durationMs = durationMs,
                             .background = background,
                             .present = [place, text, background]() -> QWidget* {
                                 return place ? new SnackBar(place, text, background) : nullptr;
                             }});
}

SnackBar::SnackBar(QWidget* area, const QString& text, const QColor& background) : QLabel(text, area) {
    setObjectName(QStringLiteral("snackBar"));
    // The queue ends a bar with close(), which thus also deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    // Messages carry entry names and error details: text, never markup.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setStyleSheet(QStringLiteral("QLabel#snackBar { background-color: %1; color: #FFFFFF; border-radius: 8px;"
                                 " padding: 12px 16px; font-size: 14px; }")
                      .arg(background.name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 140));
    setGraphicsEffect(shadow);
    area->installEventFilter(this);
    place();
    QLabel::show();
    raise();
}

void SnackBar::place() {
    QWidget* area = parentWidget();
    if (!area) return;
    // An area 500 wide gives 452; the result stays between 200 and 560.
    const int width = std::min(560, std::max(200, area->width() - 48));
    // The width is fixed first, so that adjustSize works out the height of the text wrapped to it.
    setFixedWidth(width);
    adjustSize();
    move((area->width() - width) / 2, area->height() - height() - 24);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
}

}  // namespace vantrel
