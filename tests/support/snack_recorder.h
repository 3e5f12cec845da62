#pragma once

#include "app/widgets/snack_queue.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace vantrel::testing {

// Every snack the boost screen shows, in order, from its making to the recorder's end: a quick run
// asks for several, which then show one after another.
class SnackRecorder final : public QObject {
public:
    SnackRecorder() { qApp->installEventFilter(this); }
    ~SnackRecorder() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("boostSnack")) {
            if (auto* label = qobject_cast<QLabel*>(watched)) shown << label->text();
        }
        return false;
    }
};

// The snack shown now in the window of `anyWidget`, or the empty text. A snack whose time is up is hidden
// first and deleted later.
inline QString shownSnack(const QWidget* anyWidget) {
    if (!anyWidget) return {};
    for (QLabel* label : anyWidget->window()->findChildren<QLabel*>(QStringLiteral("boostSnack")))
        if (!label->isHidden()) return label->text();
    return {};
}

// The colour of the snack shown now in the window of `anyWidget`, as drawn (its middle, just under its
// top edge): the error red (palette::kErrorSnack) or the neutral dark bar; invalid when nothing is shown.
inline QColor shownSnackColour(const QWidget* anyWidget) {
    if (!anyWidget) return {};
    for (QLabel* label : anyWidget->window()->findChildren<QLabel*>(QStringLiteral("boostSnack")))
        if (!label->isHidden()) return label->grab().toImage().pixelColor(label->width() / 2, 3);
    return {};
}

// The timer that paces the message bars of the window of `anyWidget` (snack_queue.h), null before the
// window's first message.
inline QTimer* snackTimer(const QWidget* anyWidget) {
    return anyWidget ? anyWidget->window()->findChild<QTimer*>(QStringLiteral("snackTimer")) : nullptr;
}

// Lets the time of the bar shown in that window run out now, as if its duration had passed: the next
// message, if any, comes up; the bar that ended is deleted. The queue's hand-over runs here and now:
// restarting its timer at zero would race the same message asked again while it shows (a periodic scan
// restarts the bar's time), a race Windows's event dispatcher could lose for good.
inline void endShownSnack(const QWidget* anyWidget) {
    QTimer* timer = snackTimer(anyWidget);
    if (!timer || !timer->isActive()) return;
    // A single-shot timer that fired is no longer active: a lasting bar past its time counts nothing.
    timer->stop();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Closes the bar shown in the window of `anyWidget` with its close button, as a user would (an error's
// bar has one); false when no bar with one is shown. The next message, if any, comes up.
inline bool closeShownSnack(const QWidget* anyWidget) {
    if (!anyWidget) return false;
    for (QLabel* label : anyWidget->window()->findChildren<QLabel*>(QStringLiteral("boostSnack"))) {
        if (label->isHidden()) continue;
        auto* close = label->findChild<QAbstractButton*>(QStringLiteral("boostSnackClose"));
        if (!close) return false;
        close->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return true;
    }
    return false;
}

// The message the window's line ends with, as a user who waits sees it: the bars before it have their
// turn at once (a SnackRecorder still sees each); empty when nothing is shown.
inline QString lastSnack(const QWidget* anyWidget) {
    for (int turns = 0; snacksWaiting(anyWidget) > 0 && turns < 200; ++turns) endShownSnack(anyWidget);
    return shownSnack(anyWidget);
}

}  // namespace vantrel::testing
