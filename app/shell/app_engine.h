#pragma once

#include "app/common/engine_scope.h"
#include "app/shell/startup_state.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

class AppBoostEnvironment;
class BoostSession;
class ErrorHooks;
class FrameHeartbeat;
class IpcService;
class IpcWindowListener;
class LauncherService;
class NotificationService;
class StorageService;
class TrayIcon;
class TrayWindowGuard;
class UsageTrackerService;
class VantrelApp;
class VantrelProvider;
class VoiceService;
struct VantrelNotification;

// The application's whole object graph: every service, the state object and the root view, built
// into one host window. Destroying the engine takes all of it down and puts back what it changed in
// the process, so a rebuilt engine starts exactly like a fresh process: what it owns goes with it, and
// the process-wide state it set registered its own reset with its EngineScope.
class AppEngine : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The top-level window to fill; none: the engine makes (and owns) one.
        QWidget* hostWindow = nullptr;
        // The host's arguments after the program name.
        QStringList arguments;
        // The user chose "Quitter" and everything was announced; called from the event loop.
        std::function<void()> onQuit;
        // The first frame was rendered; called from the event loop.
        std::function<void()> onFirstFrame;
        // Why the host builds this engine, when the host itself knows (an engine rebuilt after the
        // graphics device was lost); none: the watchdog's word, if any, says.
        std::optional<RestartCause> hostRestartCause;

        // --- seams for tests and hosts ---
        // The tray icon; default: the system tray.
        std::function<std::unique_ptr<TrayIcon>()> makeTray;
        // The link to the watchdog (a test gives one on its own port); default: the watchdog's port.
        std::function<std::unique_ptr<IpcService>()> makeLink;
        std::chrono::milliseconds firstStateWait{1'500};
        std::chrono::milliseconds forcedFrame{2'000};
        std::chrono::milliseconds fallbackHeartbeat{3'000};
        // Moves a legacy autostart value over to the logon task at start.
        bool migrateLegacyAutostart = true;
        // Screens the restored rectangle must meet; default: the desktop's.
        std::optional<QList<QRect>> screens;
    };

    explicit AppEngine(Options options, QObject* parent = nullptr);
    ~AppEngine() override;

    // Runs the start-up sequence in the guarded zone; returns at once.
    void main();
    // The start-up sequence itself.
    QCoro::Task<> _mainAsync();

    bool isSecondaryWindow() const { return _secondary; }
    bool isStarted() const { return _started; }
    QWidget* window() const { return _window; }
    VantrelApp* rootView() const;
    TrayWindowGuard* trayGuard() const;
    StorageService* storage() const { return _storage.get(); }
    // The state object; made with the root view.
    VantrelProvider* provider() const { return _provider.get(); }
    NotificationService* notifications() const { return _notifications.get(); }
    IpcService* link() const;
    FrameHeartbeat* heartbeat() const { return _heartbeat.get(); }
    const StartupState& startupState() const { return _startupState; }
    QString recoveryMessage() const { return _recovery.text; }
    const RecoveryNotice& recoveryNotice() const { return _recovery; }

    // The new-notifications callback: pops the first one up over the root view.
    void showNewNotifications(const QList<VantrelNotification>& fresh);

    // Runs a task nobody waits for inside the guarded zone of this engine.
    void runGuarded(QCoro::Task<> task);

signals:
    // The sequence has run to its end (the window is up).
    void started();

private:
    QCoro::Task<> startBackgroundServices();
    QCoro::Task<> connectWatchdog();
    void buildRootView();
    QWidget* buildDashboard(const RecoveryNotice& recovery, QWidget* parent);
    void applyWindowOptions(const std::optional<QRect>& restored);
    void destroyWindowForQuit(QWidget* window);
    QList<QRect> screenGeometries() const;

    // Declared first, so it ends last: the resets run once everything that used the state has gone.
    EngineScope _scope;
    Options _options;
    std::unique_ptr<ErrorHooks> _hooks;
    QPointer<QWidget> _window;
    std::unique_ptr<QWidget> _ownedWindow;
    bool _secondary = false;
    bool _started = false;
    bool _quitting = false;

    std::unique_ptr<StorageService> _storage;
    std::unique_ptr<LauncherService> _launcher;
    std::unique_ptr<VoiceService> _voice;
    std::unique_ptr<VantrelProvider> _provider;
    // What outlives one boost screen, shared by every boost screen of this engine.
    std::unique_ptr<BoostSession> _boostSession;
    std::unique_ptr<AppBoostEnvironment> _boostEnvironment;
    std::unique_ptr<UsageTrackerService> _usage;
    std::unique_ptr<NotificationService> _notifications;
    std::unique_ptr<IpcService> _ownedLink;
    QPointer<IpcService> _link;
    std::unique_ptr<IpcWindowListener> _windowListener;
    std::unique_ptr<FrameHeartbeat> _heartbeat;

    StartupState _startupState;
    RecoveryNotice _recovery;
    QPointer<TrayWindowGuard> _guard;
    QPointer<VantrelApp> _root;

    // The application's look (style, palette, locale) as the engine found it, put back when it ends.
    class SavedLook;
    std::unique_ptr<SavedLook> _savedLook;
};

}  // namespace vantrel
