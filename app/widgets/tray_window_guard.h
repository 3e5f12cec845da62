#pragma once

#include "app/widgets/tray_icon.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vantrel {

// Holds the application's root view and owns the window's close behaviour and the tray icon while it
// lives: closing the window hides it to the tray; only the tray's "Quitter" ends the program. Where
// the desktop has no notification area the close minimises instead, so the window can always be
// brought back.
class TrayWindowGuard : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Tells the watchdog the quit is wanted (flag file, closing message); awaited before the window goes.
        std::function<QCoro::Task<>()> notifyClosing;
        // Destroys the window, which ends the program. Default: closes the window for good.
        std::function<void(QWidget* window)> destroyWindow;
    };

    // `window` is the top-level window whose close requests the guard takes over; `child` the root view.
    TrayWindowGuard(QWidget* window, QWidget* child, std::unique_ptr<TrayIcon> tray, Hooks hooks,
                    QWidget* parent = nullptr);
    ~TrayWindowGuard() override;

    bool isTrayInitialised() const { return _trayInitialised; }
    bool preventsClose() const { return _preventClose; }
    TrayIcon* tray() const { return _tray.get(); }

    void showWindow();
    void hideToTray();
    QCoro::Task<> quit();

signals:
    void quitFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpTray();

    QPointer<QWidget> _window;
    std::unique_ptr<TrayIcon> _tray;
    Hooks _hooks;
    bool _trayInitialised = false;
    bool _trayShown = false;  // a notification area that appears later has no icon of ours in it
    bool _preventClose = false;
    bool _quitting = false;
};

}  // namespace vantrel
