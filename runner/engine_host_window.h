#pragma once

// The runner's main window: hosts one engine at a time with the plug-ins registered on it, hands
// the window's messages to their hooks first, and rebuilds the engine in place when the graphics-
// recovery plug-in posts WM_GPU_RECOVERY.

#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "host_api/plugin_registrar.h"
#include "runner/engine.h"

class QTimer;

namespace vantrel::runner {

class NativeMessageWatch;

inline constexpr const char* kWindowTitle = "Vantrel";
// In device-independent pixels: Qt scales them by the monitor's DPI / 96, as the Win32 runner did.
inline constexpr int kWindowX = 10;
inline constexpr int kWindowY = 10;
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;

inline constexpr int kRecoveryAttempts = 50;
inline constexpr std::chrono::milliseconds kRecoveryPollInterval{200};
inline constexpr std::chrono::milliseconds kRecoverySettleDelay{500};

struct RecoveryServices {
    std::function<bool()> probeGpuReady;                   // default: the runner's own test
    std::function<void(std::chrono::milliseconds)> sleep;  // default: blocks the thread
    // The flag that tells the watchdog the runner is rebuilding after a device loss, so that a runner
    // that ends meanwhile is restarted as a graphics reset (native/flag_files.h). Default: the user's
    // device_loss.flag; none: no flag.
    std::function<std::optional<std::filesystem::path>()> deviceLossFlag;
};

// Registers the runner's plug-ins on a new engine's registrar.
using PluginRegistration = std::function<void(host::PluginRegistrar&)>;
void registerPlugins(host::PluginRegistrar& registrar);  // the real set

class EngineHostWindow;

// Timers and posted messages on the runner's windows, through Qt's event loop.
class QtWindowBackend final : public host::WindowBackend {
public:
    bool setTimer(VantrelWindowHandle window, std::uintptr_t timerId, std::uint32_t periodMs) override;
    void killTimer(VantrelWindowHandle window, std::uintptr_t timerId) override;
    bool postMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                     std::intptr_t lparam) override;

    static QtWindowBackend& instance();
    void add(EngineHostWindow* window);
    void remove(EngineHostWindow* window);
    bool timerRunning(VantrelWindowHandle window, std::uintptr_t timerId) const;

private:
    EngineHostWindow* find(VantrelWindowHandle window) const;
    std::map<VantrelWindowHandle, QPointer<EngineHostWindow>> _windows;
    std::map<std::pair<VantrelWindowHandle, std::uintptr_t>, QPointer<QTimer>> _timers;
};

// A message posted to the window, handled when the event loop reaches it.
class HostMessageEvent final : public QEvent {
public:
    static QEvent::Type eventType();
    HostMessageEvent(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam)
        : QEvent(eventType()), message(message), wparam(wparam), lparam(lparam) {}
    std::uint32_t message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
};

class EngineHostWindow : public QWidget {
    Q_OBJECT
public:
    EngineHostWindow(Project project, EngineFactory& factory,
                     PluginRegistration registration = registerPlugins, RecoveryServices recovery = {});
    ~EngineHostWindow() override;

    // Title, origin and size, hidden; then the first engine. False when the engine cannot be built.
    bool createWindow();

    VantrelWindowHandle handle() const { return _handle; }
    bool hasEngine() const { return _controller != nullptr; }
    host::PluginRegistrar* registrar() const { return _controller ? _controller->registrar.get() : nullptr; }
    const Project& project() const { return _project; }

    // The window procedure: what the runner does with one message of its window.
    std::intptr_t handleMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
    // The same, saying whether the runner (or a plug-in) consumed the message; one that is not
    // consumed goes on to the system's or Qt's own handling.
    bool dispatchMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam,
                         std::intptr_t* result);

    // Tears the engine down, waits for a usable graphics device (up to 50 x 200 ms) and builds a new
    // engine in this window, which hears why it was built. The device-loss flag is up meanwhile, and
    // stays up when no engine could be built.
    void recoverEngine();

signals:
    void quitRequested();    // the application quit: the runner ends with 0
    void firstFrameShown();  // the first engine rendered its first frame and the window is shown
    void engineRecreated(bool success);

protected:
    bool event(QEvent* event) override;
    // Windows: the window procedure's messages, once each, to the plug-ins' hooks and the runner.
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // An engine with the registrar that owns its plug-ins.
    struct ViewController {
        std::unique_ptr<host::PluginRegistrar> registrar;
        std::unique_ptr<Engine> engine;
        ~ViewController();
    };

    std::unique_ptr<ViewController> createViewController(EngineStart start);
    void attachView();
    void forceRedraw();
    bool onNativeMessage(std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam,
                         std::intptr_t* result);

    Project _project;
    EngineFactory& _factory;
    PluginRegistration _registration;
    RecoveryServices _recovery;
    // The system's timers and posted messages where the window is a real Win32 window, else the
    // runner's own through Qt's event loop.
    host::WindowBackend& _backend;
    VantrelWindowHandle _handle = 0;
    // Windows: the window's own messages reach handleMessage; elsewhere Qt's notices stand in.
    std::unique_ptr<NativeMessageWatch> _nativeMessages;
    std::unique_ptr<ViewController> _controller;
};

}  // namespace vantrel::runner
