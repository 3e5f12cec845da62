#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QObject>

namespace vantrel::testing {

// A display's one pointer rests wherever it was left (and every program on the display may move it).
// Where it rests, and which window opens under it, must not light or darken a widget under test: tests
// send hover and clicks to the widgets themselves. Installed on the application, this drops what the platform
// reports of the real pointer to this program's windows: its crossings, and its moves while no button is
// held.
class RealPointerFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only a window hears the platform: events sent to widgets, as tests send them, pass.
        if (!watched->isWindowType()) return false;
        switch (event->type()) {
            case QEvent::Enter:
            case QEvent::Leave:
                return true;
            case QEvent::MouseMove:
                return static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton;
            default:
                return false;
        }
    }
};

}  // namespace vantrel::testing
