#include "app/platform/device_watch.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: it relies on its types.
#include <dbt.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "native/win32_text.h"

// Windows: a hidden window of a class whose name is new at every start, registered for USB
// device-interface notices, and the thread's own message loop; WM_QUIT posted to the thread ends it.
namespace vantrel::devicewatch {

namespace {

constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// The window belongs to the worker's thread, so its procedure runs there: the state needs no lock.
thread_local WorkerState* tWatchState = nullptr;

LRESULT CALLBACK _dwWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && tWatchState) {
        if (const std::optional<Change> change = changeFromWindowsEvent(std::uintptr_t(wParam))) {
            try {
                tWatchState->onEvent(*change);
            } catch (...) {
            }
        }
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void nameThread() {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
        auto set = reinterpret_cast<SetDescription>(
            reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")));
        if (set) set(::GetCurrentThread(), L"device-watch");
    }
}

// The worker's entry: returns when the loop ends; `ready` tells the owner that the thread's queue
// exists (or that the worker ended without one).
void deviceWatchEntrypoint(WorkerState& state, std::promise<void>& ready) {
    nameThread();
    // The queue exists from here on, so a WM_QUIT posted by the owner is never lost.
    MSG peek;
    ::PeekMessageW(&peek, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    ready.set_value();

    HINSTANCE module = ::GetModuleHandleW(nullptr);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::wstring className = L"VantrelDeviceWatch" + std::to_wstring(micros);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = _dwWndProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = className.c_str();
    ::RegisterClassW(&windowClass);
    HWND window = ::CreateWindowExW(0, className.c_str(), className.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr,
                                    module, nullptr);
    if (!window) {
        ::UnregisterClassW(className.c_str(), module);
        return;
    }
    tWatchState = &state;

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterface;
    // Without a registration the window still gets the notices Windows sends every top-level window.
    HDEVNOTIFY registration = ::RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    tWatchState = nullptr;
    if (registration) ::UnregisterDeviceNotification(registration);
    ::DestroyWindow(window);
    ::UnregisterClassW(className.c_str(), module);
}

class WindowWatcher final : public Watcher {
public:
    WindowWatcher(Reply reply, Clock clock) {
        std::future<void> started = _ready.get_future();
        _thread = std::thread([this, reply = std::move(reply), clock = std::move(clock)]() mutable {
            _threadId = ::GetCurrentThreadId();  // read by the owner once `_ready` is set
            WorkerState state(std::move(reply), std::move(clock));
            deviceWatchEntrypoint(state, _ready);
        });
        started.wait();
    }
    ~WindowWatcher() override { stop(); }
    void stop() override {
        if (!_thread.joinable()) return;
        // Fails only when the worker has already ended (no window): the join then returns at once.
        ::PostThreadMessageW(_threadId, WM_QUIT, 0, 0);
        _thread.join();
    }

private:
    std::promise<void> _ready;
    std::thread _thread;
    DWORD _threadId = 0;
};

}  // namespace

std::unique_ptr<Watcher> startWatcher(Reply reply, Clock clock) {
    try {
        return std::make_unique<WindowWatcher>(std::move(reply), std::move(clock));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace vantrel::devicewatch
