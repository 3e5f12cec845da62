#include "app/shell/app_engine.h"

#include "app/common/driver_install_flag.h"
#include "app/common/settings_keys.h"
#include "app/platform/stack_trace.h"
#include "app/screens/account/account_dialog.h"
#include "app/screens/boost/boost_screen.h"
#include "app/screens/boost/boost_session.h"
#include "app/screens/boost/tabs/boost_tab_modules.h"
#include "app/screens/dashboard/dashboard_screen.h"
#include "app/screens/settings/settings_screen.h"
#include "app/services/ipc_service.h"
#include "app/services/launcher_service.h"
#include "app/services/notification_service.h"
#include "app/services/startup_service.h"
#include "app/services/storage_service.h"
#include "app/services/update_service.h"
#include "app/services/usage_tracker_service.h"
#include "app/services/vantrel_optimization_ledger.h"
#include "app/services/vantrel_provider.h"
#include "app/services/voice_service.h"
#include "app/shell/app_boost_environment.h"
#include "app/shell/error_hooks.h"
#include "app/shell/frame_heartbeat.h"
#include "app/shell/ipc_window_listener.h"
#include "app/shell/vantrel_app.h"
#include "app/widgets/file_chooser.h"
#include "app/widgets/help_dialogs.h"
#include "app/widgets/icons.h"
#include "app/widgets/notification_views.h"
#include "app/widgets/safe_file_picker.h"
#include "app/widgets/theme.h"
#include "app/widgets/tray_icon.h"
#include "app/widgets/tray_window_guard.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDebug>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The settings page's manual check. An update found there is offered without the mandatory flag (the
// user can always put it off from the settings page) and with room for its notes.
QCoro::Task<SettingsUpdateCheck> checkForUpdateFromSettings(VantrelProvider* provider) {
    const UpdateCheckResult result = co_await UpdateService::checkForUpdateResult();
    SettingsUpdateCheck check;
    switch (result.status) {
        case UpdateCheckStatus::UpdateAvailable:
            if (!result.info) break;
            check.status = SettingsUpdateCheck::Status::UpdateAvailable;
            check.showDialog = [provider, info = *result.info](QWidget* context) {
                UpdateDialogOptions options;
                options.applyMandatory = false;
                options.contentWidth = 560;
                options.accent = provider->accentColor();
                return showUpdateDialog(context, info, std::move(options));
            };
            break;
        case UpdateCheckStatus::SameVersion:
            check.status = SettingsUpdateCheck::Status::SameVersion;
            break;
        case UpdateCheckStatus::Failed:
            break;
    }
    co_return check;
}

// The guard's closing hook. A coroutine of its own rather than a coroutine lambda: the link is copied
// into the frame, so the hook's closure may go (the guard torn down with the engine) while it waits.
QCoro::Task<> notifyLinkClosing(QPointer<IpcService> link) {
    if (link) co_await link->notifyClosing();
}

}  // namespace

class AppEngine::SavedLook {
public:
    SavedLook()
        : _styleName(QApplication::style() ? QApplication::style()->name() : QString()),
          _palette(QApplication::palette()) {
        // Qt's own texts (the file chooser's "Look in", "Open", "Cancel", standard buttons, the text
        // fields' context menus) speak French like the rest of the interface. The catalogue is mapped,
        // not read, so this costs next to nothing before the first frame.
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (_qtFrench.load(QStringLiteral("qtbase_fr"), folder) ||
            _qtFrench.load(QStringLiteral("qtbase_fr"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/translations")))
            _qtFrenchInstalled = QCoreApplication::installTranslator(&_qtFrench);
    }
    ~SavedLook() {
        if (_qtFrenchInstalled) QCoreApplication::removeTranslator(&_qtFrench);
        if (QStyle* style = QStyleFactory::create(_styleName)) QApplication::setStyle(style);
        QApplication::setPalette(_palette);
        QLocale::setDefault(_locale);
    }
    SavedLook(const SavedLook&) = delete;
    SavedLook& operator=(const SavedLook&) = delete;

private:
    QString _styleName;
    QPalette _palette;
    QLocale _locale;
    QTranslator _qtFrench;
    bool _qtFrenchInstalled = false;
};

AppEngine::AppEngine(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
    // Steps 2 and 3 of the sequence: the hooks exist for exactly as long as the engine.
    _hooks = std::make_unique<ErrorHooks>();
    _window = _options.hostWindow;
    if (!_window) {
        _ownedWindow = std::make_unique<QWidget>();
        _window = _ownedWindow.get();
    }
}

AppEngine::~AppEngine() {
    _heartbeat.reset();
    _windowListener.reset();
    if (_guard) {
        // The host window stays for the next engine; only what we put in it goes.
        if (_window && _window->layout()) _window->layout()->removeWidget(_guard);
        delete _guard.data();
    }
    // The screens that used them went with the root view.
    _boostEnvironment.reset();
    _boostSession.reset();
    if (_provider) _provider->dispose();
    _provider.reset();
    _voice.reset();
    _launcher.reset();
    _notifications.reset();
    _usage.reset();
    _storage.reset();
    _ownedLink.reset();
    _savedLook.reset();
    _ownedWindow.reset();
    _hooks.reset();
}

VantrelApp* AppEngine::rootView() const {
    return _root;
}
TrayWindowGuard* AppEngine::trayGuard() const {
    return _guard;
}
IpcService* AppEngine::link() const {
    return _link;
}

void AppEngine::runGuarded(QCoro::Task<> task) {
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            ErrorHooks::zoneError(std::current_exception());
        }
    }(std::move(task));
}

void AppEngine::main() {
    runGuarded(_mainAsync());
}

QCoro::Task<> AppEngine::_mainAsync() {
    QPointer self(this);
    // 1. The interface framework: the host made the application object; we own its look while we live.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("no QApplication");
    _savedLook = std::make_unique<SavedLook>();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(theme::palette(QColor(palette::kDefaultAccent)));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    // 4. A secondary window of the multi-window support neither links to the watchdog nor beats.
    const QStringList& args = _options.arguments;
    _secondary = args.size() >= 3 && args.first() == QLatin1String("multi_window");

    // 5. The window manager: our window, its icon.
    _window->setWindowIcon(vantrelWindowIcon());
    _window->setWindowTitle(QStringLiteral("Vantrel"));
    FileChooser::setDialogParent(_window);

    // 6. Older versions started through a Run value; move it to the logon task, unawaited.
    if (_options.migrateLegacyAutostart) runGuarded(StartupService::migrateLegacyAutostart());

    // 7. Storage (opened in 8), and the services built around it.
    _storage = std::make_unique<StorageService>();
    _launcher = std::make_unique<LauncherService>();
    _voice = std::make_unique<VoiceService>();

    // 8. Background services; a failure here leaves the application without them.
    co_await startBackgroundServices();
    if (!self) co_return;

    // 9. What the watchdog kept for us.
    if (!_secondary) {
        co_await connectWatchdog();
        if (!self) co_return;
    }

    // 10. Recovery message, from the cause of this start.
    std::optional<QString> pending;
    if (const std::optional<QVariant> value =
            _storage->getSettingValue(settings_keys::kDriverRecoveryPendingMessage);
        value && value->metaType().id() == QMetaType::QString) {
        pending = value->toString();
    }
    _recovery = buildRecoveryNotice(_startupState, _options.hostRestartCause, pending);
    // The installation's flag told the watchdog why it restarted us; its message is taken now (the home
    // screen consumes it), and a later restart is no longer the installation's.
    if (!_secondary) setDriverInstallHandOff(false);

    // 11. Restored rectangle. A reply that names a position without the rest is the watchdog's
    // fault: it is recorded, and the window still opens, at the default rectangle.
    const RestoredRectangle restored = restoredRectangle(_startupState, screenGeometries());
    if (!restored.error.isEmpty()) ErrorHooks::zoneError(restored.error, currentStackTrace());

    // 12. Root view.
    buildRootView();

    // 13. Window options.
    applyWindowOptions(restored.rect);

    // 14. The link hears of every move and resize.
    if (_link) _windowListener = std::make_unique<IpcWindowListener>(*_link, _window);

    // 15 and 16. Frame heartbeat and the forced frame.
    if (!_heartbeat) {
        _heartbeat = std::make_unique<FrameHeartbeat>(
            _window,
            [this] {
                if (_link) _link->sendFrameHeartbeat();
            },
            FrameHeartbeat::Timing{_options.forcedFrame, _options.fallbackHeartbeat});
    }
    connect(_heartbeat.get(), &FrameHeartbeat::firstFrame, this, [this] {
        // From the event loop: the host may destroy this engine in the callback.
        if (_options.onFirstFrame) QTimer::singleShot(0, QCoreApplication::instance(), _options.onFirstFrame);
    });
    _heartbeat->start();

    _started = true;
    emit started();
}

QCoro::Task<> AppEngine::startBackgroundServices() {
    QPointer self(this);
    try {
        co_await _storage->initialize();
        if (!self) co_return;
        co_await VantrelOptimizationLedger::initialize();
        if (!self) co_return;
    } catch (...) {
        ErrorHooks::zoneError(std::current_exception());
        co_return;
    }
    try {
        _usage = std::make_unique<UsageTrackerService>(*_storage);
        _usage->start();
    } catch (...) {
        // Usage reporting is optional; its failure costs nothing else.
    }
    try {
        _notifications = std::make_unique<NotificationService>(*_storage);
        _notifications->setOnNew(
            [this](const QList<VantrelNotification>& fresh) { showNewNotifications(fresh); });
        _notifications->start();
    } catch (...) {
        _notifications.reset();
    }
}

QCoro::Task<> AppEngine::connectWatchdog() {
    QPointer self(this);
    _startupState = {};
    try {
        _ownedLink = _options.makeLink ? _options.makeLink() : std::make_unique<IpcService>();
        _link = _ownedLink.get();
        co_await _link->start();
        if (!self || !_link) co_return;
        // Until the first frame, a beat every 3 s keeps the watchdog patient.
        _heartbeat = std::make_unique<FrameHeartbeat>(
            _window,
            [this] {
                if (_link) _link->sendFrameHeartbeat();
            },
            FrameHeartbeat::Timing{_options.forcedFrame, _options.fallbackHeartbeat});
        _heartbeat->startFallback();
        if (_link->hasFirstState()) {
            _startupState = co_await _link->firstState();
        } else {
            const std::optional<QVariantMap> state =
                co_await qCoro(_link.data(), &IpcService::firstStateReady, _options.firstStateWait);
            if (!self) co_return;
            if (state) _startupState = *state;
        }
    } catch (...) {
        if (self) _startupState = {};
    }
}

void AppEngine::buildRootView() {
    _provider = std::make_unique<VantrelProvider>(*_storage, *_launcher, *_voice);
    _boostSession = std::make_unique<BoostSession>();
    _boostEnvironment = std::make_unique<AppBoostEnvironment>(*_provider, _link, *_boostSession);
    _root = new VantrelApp(_recovery, [this](const RecoveryNotice& recovery, QWidget* parent) {
        return buildDashboard(recovery, parent);
    });
    // The theme follows the state object's accent (loaded settings, the settings screen's choice).
    connect(_provider.get(), &VantrelProvider::changed, _root, [this] {
        if (_root && _provider) _root->setAccentColor(_provider->accentColor());
    });
    TrayWindowGuard::Hooks hooks;
    hooks.notifyClosing = [this] { return notifyLinkClosing(_link); };
    hooks.destroyWindow = [this](QWidget* window) { destroyWindowForQuit(window); };
    std::unique_ptr<TrayIcon> tray = _options.makeTray ? _options.makeTray() : TrayIcon::createSystemTray();
    _guard = new TrayWindowGuard(_window, _root, std::move(tray), std::move(hooks));
    QLayout* layout = _window->layout();
    if (!layout) {
        layout = new QVBoxLayout(_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    layout->addWidget(_guard);
}

QWidget* AppEngine::buildDashboard(const RecoveryNotice& recovery, QWidget* parent) {
    DashboardScreen::Hooks hooks;
    hooks.pickFile = [](QString title, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        if (extensions.isEmpty()) co_return co_await SafeFilePicker::pickFiles(std::move(title));
        const std::optional<QStringList> allowed = extensions;
        co_return co_await SafeFilePicker::pickFiles(std::move(title), FileType::Custom, allowed);
    };
    hooks.makeBoostScreen = [this](QWidget* parent, int initialTab, std::optional<QString> startupMessage,
                                   std::function<void()> clearStartupMessage) -> QWidget* {
        BoostScreen::Args args;
        args.initialTab = initialTab;
        args.startupMessage = std::move(startupMessage);
        args.onStartupMessageShown = std::move(clearStartupMessage);
        return new BoostScreen(std::move(args), *_boostEnvironment, {boosttabs::boostTabModules()},
                               BoostScreenProbes::live(), parent);
    };
    hooks.reportPageToWatchdog = [this](const QString& page, int tab) {
        if (_link) _link->updateState(page, tab);
    };
    // A mandatory update whose download failed may end the application as the tray's "Quitter" does.
    hooks.quitApplication = [this] {
        if (_guard) runGuarded(_guard->quit());
    };
    hooks.lastKnownTab = [this]() -> std::optional<int> {
        return _link ? _link->lastKnownTab() : std::nullopt;
    };
    // Not awaited: the home screen does not react to the dialog's outcome (the state object notifies).
    hooks.showAccountDialog = [this](QWidget* context) {
        runGuarded(showAccountDialog(context, *_provider));
    };
    hooks.signInForBoost = [this](QWidget* context) {
        AccountDialogOptions options;
        options.closeOnSignIn = true;
        return showAccountDialog(context, *_provider, std::move(options));
    };
    hooks.makeSettingsScreen = [this](QWidget* parent, std::function<void()> onBack) -> QWidget* {
        SettingsScreen::Hooks settingsHooks;
        settingsHooks.showAccountDialog = [this](QWidget* context) {
            runGuarded(showAccountDialog(context, *_provider));
        };
        VantrelProvider* provider = _provider.get();
        settingsHooks.checkForUpdate = [provider] { return checkForUpdateFromSettings(provider); };
        settingsHooks.showFeedbackDialog = [provider](QWidget* context) {
            return showFeedbackDialog(context, provider->accentColor());
        };
        return new SettingsScreen(*_provider, _notifications.get(), std::move(settingsHooks),
                                  std::move(onBack), parent);
    };
    return new DashboardScreen(*_provider, std::move(hooks), recovery, parent);
}

QList<QRect> AppEngine::screenGeometries() const {
    if (_options.screens) return *_options.screens;
    QList<QRect> out;
    for (const QScreen* screen : QGuiApplication::screens()) out << screen->geometry();
    return out;
}

void AppEngine::applyWindowOptions(const std::optional<QRect>& restored) {
    _window->setWindowTitle(QStringLiteral("Vantrel"));
    if (restored) {
        _window->resize(restored->size());
    } else {
        const QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QRect rect = defaultWindowRect(area);
        _window->resize(rect.size());
        if (area.isValid()) _window->move(rect.topLeft());
    }
    // Once the window can be shown: minimum size, position, show, focus.
    QTimer::singleShot(0, this, [this, restored] {
        if (!_window) return;
        _window->setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
        if (restored) _window->move(restored->topLeft());
        _window->show();
        _window->raise();
        _window->activateWindow();
    });
}

void AppEngine::destroyWindowForQuit(QWidget* window) {
    if (_quitting) return;
    _quitting = true;
    if (_options.onQuit) {
        if (window) window->hide();
        // From the event loop: the host may destroy this engine in the callback.
        QTimer::singleShot(0, QCoreApplication::instance(), _options.onQuit);
        return;
    }
    if (window) window->close();
}

void AppEngine::showNewNotifications(const QList<VantrelNotification>& fresh) {
    if (!_root || fresh.isEmpty()) return;
    const std::int64_t id = fresh.first().id;
    QPointer<NotificationService> service = _notifications.get();
    showNotificationPopup(_root, fresh.first(), [this, service, id] {
        if (service) runGuarded(service->markRead(id));
    });
}

}  // namespace vantrel
