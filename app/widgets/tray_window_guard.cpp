/*
 * Turns a close request on the window into hiding or minimising it, and runs the one quit sequence
 * that lets a close through. The constructor hooks the window's events and the tray's signals,
 * then sets up the icon once. _preventClose links the two halves: setUpTray() raises it,
 * eventFilter() obeys it, and quit() lowers it before the window goes.
 */
#include "app/widgets/tray_window_guard.h"

#include "app/common/async.h"
#include "app/widgets/icons.h"

#include <QCloseEvent>
#include <QDebug>
#include <QVBoxLayout>

namespace vantrel {

TrayWindowGuard::TrayWindowGuard(QWidget* window, QWidget* child, std::unique_ptr<TrayIcon> tray, Hooks hooks,
                                 QWidget* parent)
    : QWidget(parent), _window(window), _tray(std::move(tray)), _hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("trayWindowGuard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    if (_window) _window->installEventFilter(this);
    if (_tray) {
        connect(_tray.get(), &TrayIcon::leftClicked, this, &TrayWindowGuard::showWindow);
        connect(_tray.get(), &TrayIcon::menuItemChosen, this, [this](const QString& key) {
            if (key == QLatin1String("show")) showWindow();
            if (key == QLatin1String("quit")) fireAndForget(quit(), "[Tray]");
        });
    }
    setUpTray();
}

TrayWindowGuard::~TrayWindowGuard() {
    if (_window) _window->removeEventFilter(this);
    // Members are destroyed after this body, so the tray icon outlives it briefly; cutting its
    // signals first keeps them from reaching a half-destroyed guard.
    if (_tray) _tray->disconnect(this);
}

void TrayWindowGuard::setUpTray() {
    if (_trayInitialised) return;
    _trayInitialised = true;
    // Set before the tray check, so a close is intercepted on desktops without a notification area
    // too.
    _preventClose = true;
    if (!_tray || !_tray->isAvailable()) {
        qDebug().noquote() << "[Tray] no notification area: closing the window minimises it";
        return;
    }
    _tray->setIcon(vantrelTrayIcon());
    _tray->setToolTip(QStringLiteral("Vantrel"));
    const QList<TrayMenuItem> items{{QStringLiteral("show"), QStringLiteral("Ouvrir Vantrel")},
                                    {QString(), QString()},
                                    {QStringLiteral("quit"), QStringLiteral("Quitter")}};
    _tray->setMenu(items);
    _tray->show();
    _trayShown = true;
}

void TrayWindowGuard::showWindow() {
    if (!_window) return;
    if (_window->isMinimized()) _window->showNormal();
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void TrayWindowGuard::hideToTray() {
    if (!_window) return;
    if (_tray && _trayShown && _tray->isAvailable()) {
        // A hidden top-level window has no taskbar button either.
        _window->hide();
    } else {
        // Without a tray a hidden window could only come back through a second start of the program.
        _window->showMinimized();
    }
}

QCoro::Task<> TrayWindowGuard::quit() {
    if (_quitting) co_return;
    // Never reset: a second quit() returns at once, without emitting quitFinished().
    _quitting = true;
    // The guard may be destroyed while the hook is awaited or by destroying the window, so self is
    // tested after both.
    QPointer self(this);
    if (_hooks.notifyClosing) {
        try {
            co_await _hooks.notifyClosing();
        } catch (...) {
            // The flag file is best effort; quitting goes on.
        }
    }
    if (!self) co_return;
    // Must come before the window is closed, or eventFilter() would swallow that close as well.
    _preventClose = false;
    if (_tray) _tray->remove();
    // A local copy, so the steps below no longer read a member of the guard.
    QPointer<QWidget> window = _window;
    if (_hooks.destroyWindow) {
        _hooks.destroyWindow(window);
    } else if (window) {
        window->close();
    }
    if (self) emit quitFinished();
}

bool TrayWindowGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Close && _preventClose) {
        event->ignore();
        hideToTray();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace vantrel
