#include "app/shell/ipc_window_listener.h"

#include "app/services/ipc_service.h"

#include <QEvent>
#include <QWidget>

namespace vantrel {

IpcWindowListener::IpcWindowListener(IpcService& ipc, QWidget* window)
    : QObject(window), _ipc(&ipc), _window(window) {
    if (window) window->installEventFilter(this);
}

bool IpcWindowListener::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && _ipc && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // In the units the restore uses: move() places the frame, resize() sizes the inside. Reporting the
        // frame's size would make the window grow by its frame at every restore.
        const QPoint origin = _window->frameGeometry().topLeft();
        const QSize size = _window->size();
        _ipc->updateState(QStringLiteral("dashboard"), -1, origin.x(), origin.y(), size.width(),
                          size.height());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vantrel
