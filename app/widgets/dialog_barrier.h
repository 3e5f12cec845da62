#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;

namespace vantrel {

// Dims the whole window under a modal dialog for as long as it lives.
class DialogBarrier {
public:
    explicit DialogBarrier(QWidget* anyWidgetOfWindow);
    // Also keeps `dialog` inside the window, centred over the barrier, instead of a window of its own
    // (which a window manager decorates, with minimise and maximise buttons, and lets wander off). The
    // barrier then takes every click beside the dialog, and the keyboard focus stays in the dialog.
    DialogBarrier(QWidget* anyWidgetOfWindow, QDialog* dialog);
    ~DialogBarrier();
    DialogBarrier(const DialogBarrier&) = delete;
    DialogBarrier& operator=(const DialogBarrier&) = delete;

private:
    QPointer<QWidget> _veil;
};

}  // namespace vantrel
