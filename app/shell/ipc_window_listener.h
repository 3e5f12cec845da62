#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace vantrel {

class IpcService;

// Reports every move and resize of a top-level window to the watchdog link as the "dashboard" rectangle.
// It lives with the window, not with the link: the link is a service and knows no widgets.
class IpcWindowListener : public QObject {
    Q_OBJECT
public:
    IpcWindowListener(IpcService& ipc, QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<IpcService> _ipc;
    QPointer<QWidget> _window;
};

}  // namespace vantrel
