#include "runner/engine_host_window.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <thread>

#include "display_rescue_plugin/display_rescue_plugin.h"
#include "native/flag_files.h"
#include "native/gpu_probe.h"
#include "runner/host_platform.h"
#include "runner/runner_log.h"
#include "runner/win32_messages.h"

namespace vantrel::runner {

// ---- plug-ins ----

void registerPlugins(host::PluginRegistrar& registrar) {
    // The graphics-recovery plug-in is the one native plug-in this runner carries; the window's
    // other services (tray, window manager, chooser, ...) live in the application on Qt.
    DisplayRescuePluginCApiRegisterWithRegistrar(registrar.registrarFor("DisplayRescuePluginCApi"));
}

// ---- timers and posted messages ----

QtWindowBackend& QtWindowBackend::instance() {
    static QtWindowBackend backend;
    return backend;
}

void QtWindowBackend::add(EngineHostWindow* window) {
    _windows[window->handle()] = window;
}

void QtWindowBackend::remove(EngineHostWindow* window) {
    const VantrelWindowHandle handle = window->handle();
    _windows.erase(handle);
    for (auto it = _timers.begin(); it != _timers.end();) {
        if (it->first.first == handle) {
            delete it->second.data();
            it = _timers.erase(it);
        } else {
            ++it;
        }
    }
}

EngineHostWindow* QtWindowBackend::find(VantrelWindowHandle window) const {
    const auto it = _windows.find(window);
    return it == _windows.end() ? nullptr : it->second.data();
}

bool QtWindowBackend::setTimer(VantrelWindowHandle window, std::uintptr_t timerId, std::uint32_t periodMs) {
    EngineHostWindow* target = find(window);
    if (!target) return false;
    QPointer<QTimer>& timer = _timers[{window, timerId}];
    if (!timer) {
        timer = new QTimer(target);
        QObject::connect(timer, &QTimer::timeout, target, [target, timerId] {
            // Dispatched at once, like a WM_TIMER taken from the queue.
            target->handleMessage(msg::kTimer, timerId, 0);
        });
    }
    timer->start(static_cast<int>(periodMs));
    return true;
}

void QtWindowBackend::killTimer(VantrelWindowHandle window, std::uintptr_t timerId) {
    const auto it = _timers.find({window, timerId});
    if (it == _timers.end()) return;
    delete it->second.data();
    _timers.erase(it);
}

bool QtWindowBackend::postMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam) {
    EngineHostWindow* target = find(window);
    if (!target) return false;
    QCoreApplication::postEvent(target, new HostMessageEvent(message, wparam, lparam));
    return true;
}

bool QtWindowBackend::timerRunning(VantrelWindowHandle window, std::uintptr_t timerId) const {
    const auto it = _timers.find({window, timerId});
    return it != _timers.end() && it->second && it->second->isActive();
}

QEvent::Type HostMessageEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// ---- the window ----

EngineHostWindow::ViewController::~ViewController() {
    // The plug-ins first: none of their hooks may run against a half-destroyed engine.
    if (registrar) registrar->destroyPlugins();
    engine.reset();
    registrar.reset();
}

EngineHostWindow::EngineHostWindow(Project project, EngineFactory& factory, PluginRegistration registration,
                                   RecoveryServices recovery)
    : _project(std::move(project)),
      _factory(factory),
      _registration(std::move(registration)),
      _recovery(std::move(recovery)),
      _backend(nativeWindowBackend() ? *nativeWindowBackend() : QtWindowBackend::instance()) {
    if (!_recovery.probeGpuReady) _recovery.probeGpuReady = native::probeGpuReady;
    if (!_recovery.sleep)
        _recovery.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    if (!_recovery.deviceLossFlag)
        _recovery.deviceLossFlag = [] { return native::flagPath(native::kDeviceLossFlag); };
}

EngineHostWindow::~EngineHostWindow() {
    _controller.reset();
    _nativeMessages.reset();
    if (_handle) QtWindowBackend::instance().remove(this);
}

bool EngineHostWindow::createWindow() {
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    setGeometry(kWindowX, kWindowY, kWindowWidth, kWindowHeight);
    _handle = nativeHandle(this);
    QtWindowBackend::instance().add(this);
    _nativeMessages = watchNativeMessages(
        this, [this](std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam,
                     std::intptr_t* result) { return onNativeMessage(message, wparam, lparam, result); });
    applyFrameAttributes(this);

    _controller = createViewController(EngineStart::First);
    if (!_controller) return false;
    attachView();
    forceRedraw();
    return true;
}

std::unique_ptr<EngineHostWindow::ViewController> EngineHostWindow::createViewController(EngineStart start) {
    auto controller = std::make_unique<ViewController>();
    controller->registrar =
        std::make_unique<host::PluginRegistrar>(_backend, true, VantrelView{_handle, viewGraphicsAdapter()});
    EngineCallbacks callbacks;
    QPointer<EngineHostWindow> self(this);
    if (start == EngineStart::First) {
        // The window stays hidden until the engine has something to show; a rebuilt engine's window is
        // already visible.
        callbacks.firstFrame = [self] {
            if (!self) return;
            self->show();
            emit self->firstFrameShown();
        };
    }
    callbacks.quit = [self] {
        if (self) emit self->quitRequested();
    };
    controller->engine = _factory.create(this, _project, std::move(callbacks), start);
    if (!controller->engine) {
        controller->registrar.reset();
        return nullptr;
    }
    if (_registration) _registration(*controller->registrar);
    return controller;
}

void EngineHostWindow::attachView() {
    allowFileDrops(this);
    // Plug-ins start watching on the first message their hook sees. A Win32 window always gets one
    // soon; an idle X11 (or virtual) display may send none, so the runner sends one itself.
    QCoreApplication::postEvent(this, new HostMessageEvent(msg::kNull, 0, 0));
}

void EngineHostWindow::forceRedraw() {
    update();
}

bool EngineHostWindow::event(QEvent* e) {
    if (e->type() == HostMessageEvent::eventType()) {
        const auto* m = static_cast<HostMessageEvent*>(e);
        handleMessage(m->message, m->wparam, m->lparam);
        return true;
    }
    // Where the window's own messages do not reach the runner, the window system's notices reach the
    // hooks under their Win32 numbers.
    if (_nativeMessages) return QWidget::event(e);
    switch (e->type()) {
        case QEvent::Show:
            handleMessage(msg::kShowWindow, 1, 0);
            break;
        case QEvent::Move:
            handleMessage(msg::kMove, 0, 0);
            break;
        case QEvent::Resize:
            handleMessage(msg::kSize, 0, 0);
            break;
        case QEvent::WindowActivate:
            handleMessage(msg::kActivate, 1, 0);
            break;
        case QEvent::WindowDeactivate:
            handleMessage(msg::kActivate, 0, 0);
            break;
        case QEvent::ApplicationFontChange:
            handleMessage(msg::kFontChange, 0, 0);
            break;
        case QEvent::ThemeChange:
            handleMessage(msg::kThemeChanged, 0, 0);
            break;
        default:
            break;
    }
    return QWidget::event(e);
}

bool EngineHostWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (_nativeMessages && _nativeMessages->offer(eventType, message, result)) return true;
    return QWidget::nativeEvent(eventType, message, result);
}

std::intptr_t EngineHostWindow::handleMessage(std::uint32_t message, std::uintptr_t wparam,
                                              std::intptr_t lparam) {
    std::intptr_t result = 0;
    dispatchMessage(message, wparam, lparam, &result);
    return result;
}

bool EngineHostWindow::onNativeMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam,
                                       std::intptr_t* result) {
    if (message == msg::kGpuRecovery) {
        // The rebuild destroys widgets and blocks for up to about 10 s: it runs from the event loop,
        // not from inside the window procedure.
        QCoreApplication::postEvent(this, new HostMessageEvent(message, wparam, lparam));
        *result = 0;
        return true;
    }
    return dispatchMessage(message, wparam, lparam, result);
}

bool EngineHostWindow::dispatchMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam,
                                       std::intptr_t* result) {
    *result = 0;
    if (message == msg::kGpuRecovery) {
        recoverEngine();
        return true;
    }
    if (_controller && _controller->registrar->offerMessage(_handle, message, wparam, lparam, result))
        return true;
    switch (message) {
        // Qt reloads the system fonts and screens itself; the engine only needs a new frame.
        case msg::kFontChange:
        case msg::kDisplayChange:
        case msg::kDeviceChange:
        case msg::kDpiChangedAfterParent:
        case msg::kThemeChanged:
            // Qt lays the engine's view out over the client area again itself.
            if (_controller) forceRedraw();
            break;
        case msg::kPowerBroadcast:
            if (_controller && (wparam == msg::kPbtResumeAutomatic || wparam == msg::kPbtResumeSuspend))
                forceRedraw();
            break;
        case msg::kActivate:
        case msg::kNcActivate:
        case msg::kEnterSizeMove:
        case msg::kExitSizeMove:
            // The system paints its own border colour again at these moments.
            applyBorderColour(this);
            break;
        case msg::kDwmColorizationColorChanged:
            applyFrameAttributes(this);
            break;
        case msg::kTimer:
            if (msg::isStrayTimer(wparam)) {
                _backend.killTimer(_handle, wparam);
                return true;
            }
            break;
        default:
            break;
    }
    // Everything else, WM_DPICHANGED included (Qt moves the window to the rectangle it suggests), goes
    // on to Qt and the system.
    return false;
}

void EngineHostWindow::recoverEngine() {
    logLine(std::string("WM_GPU_RECOVERY received ").append(kDash).append(" recreating engine"));
    // Before anything can go wrong: a runner that crashes or hangs from here on is the device's doing.
    const std::optional<std::filesystem::path> lossFlag = _recovery.deviceLossFlag();
    if (lossFlag && !native::raiseFlag(*lossFlag)) logLine("cannot write " + lossFlag->string());
    // The engine ends here, and with it the application's link to the watchdog.
    _controller.reset();

    bool ready = false;
    for (int attempt = 1; attempt <= kRecoveryAttempts; ++attempt) {
        _recovery.sleep(kRecoveryPollInterval);
        if (_recovery.probeGpuReady()) {
            char text[64];
            std::snprintf(text, sizeof text, "GPU ready after %d ms",
                          attempt * static_cast<int>(kRecoveryPollInterval.count()));
            logLine(text);
            _recovery.sleep(kRecoverySettleDelay);
            ready = true;
            break;
        }
    }
    if (!ready) {
        _recovery.sleep(kRecoverySettleDelay);
        logLine(std::string("GPU not ready after 10s ").append(kDash).append(" attempting anyway"));
    }

    _controller = createViewController(EngineStart::AfterDeviceLoss);
    if (_controller) {
        attachView();
        forceRedraw();
        // The new engine runs: whatever ends the runner now is no longer the lost device.
        if (lossFlag) native::takeFlag(*lossFlag);
        logLine("Engine recreated successfully");
        emit engineRecreated(true);
    } else {
        logLine("FATAL: failed to recreate engine");
        emit engineRecreated(false);
    }
}

}  // namespace vantrel::runner
