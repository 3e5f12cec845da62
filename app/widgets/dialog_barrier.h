#pragma once

#include <QPointer>
#include <QWidget>

namespace vantrel {

// Dims the whole window under a modal dialog for as long as it lives.
class DialogBarrier {
public:
    explicit DialogBarrier(QWidget* anyWidgetOfWindow);
    ~DialogBarrier();
    DialogBarrier(const DialogBarrier&) = delete;
    DialogBarrier& operator=(const DialogBarrier&) = delete;

private:
    QPointer<QWidget> _veil;
};

}  // namespace vantrel
