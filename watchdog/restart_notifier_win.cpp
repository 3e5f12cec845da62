/*
 * Shows a balloon through a short-lived notification-area icon. The constructor makes the hidden
 * window the icon belongs to; each call then fills one NOTIFYICONDATAW, adds the icon, updates it,
 * waits and deletes it, all on the calling thread. If the window could not be made, the call
 * returns at once.
 */
#include <windows.h>
// shellapi.h builds on the declarations of windows.h.
#include <shellapi.h>

#include <cwchar>

#include "native/win32_text.h"
#include "watchdog/restart_notifier.h"
#include "watchdog/user_folders.h"

namespace vantrel::watchdog {
namespace {

constexpr const wchar_t* kWindowClass = L"VantrelWatchdogMsg";
constexpr UINT kIconId = 1;
constexpr UINT kBalloonTimeoutMs = 4000;
constexpr DWORD kBalloonVisibleMs = 200;

// Cuts the text to N - 1 wide characters and terminates it: szInfoTitle has room for 64, so a
// longer title keeps its first 63.
template <std::size_t N>
void copyTruncated(wchar_t (&field)[N], std::string_view text) {
    const std::wstring wide = native::widen(text);
    const std::size_t count = wide.size() < N - 1 ? wide.size() : N - 1;
    wide.copy(field, count);
    field[count] = L'\0';
}

}  // namespace

struct RestartNotifier::Impl {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    bool classRegistered = false;
    HWND window = nullptr;
};

RestartNotifier::RestartNotifier() : _impl(std::make_unique<Impl>()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = _impl->instance;
    windowClass.lpszClassName = kWindowClass;
    // Stays false when registering fails, so the destructor unregisters only what this object
    // registered.
    _impl->classRegistered = ::RegisterClassExW(&windowClass) != 0;
    // Message-only: no taskbar entry, never shown; it only owns the balloon.
    _impl->window = ::CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      _impl->instance, nullptr);
}

RestartNotifier::~RestartNotifier() {
    // The window goes first: a class cannot be unregistered while a window of it exists.
    if (_impl->window) ::DestroyWindow(_impl->window);
    if (_impl->classRegistered) ::UnregisterClassW(kWindowClass, _impl->instance);
}

bool RestartNotifier::available() const {
    return _impl->window != nullptr;
}

void RestartNotifier::showRestartBalloon(std::string_view title, std::string_view text) {
    if (!_impl->window) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = _impl->window;
    // Window and id together name the icon, so the modify and delete below reach the one added.
    data.uID = kIconId;
    data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    data.uTimeout = kBalloonTimeoutMs;
    data.dwInfoFlags = NIIF_INFO;

    const std::wstring iconPath = (ownFolder() / L"favicon.ico").wstring();
    HICON loaded =
        static_cast<HICON>(::LoadImageW(nullptr, iconPath.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
    // The loaded icon is kept apart from hIcon because the fallback is a shared system icon, which
    // must not be destroyed at the end.
    data.hIcon = loaded ? loaded : ::LoadIconW(nullptr, IDI_APPLICATION);

    copyTruncated(data.szTip, "Vantrel");
    copyTruncated(data.szInfoTitle, title);
    copyTruncated(data.szInfo, text);

    ::Shell_NotifyIconW(NIM_ADD, &data);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
    ::Sleep(kBalloonVisibleMs);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    if (loaded) ::DestroyIcon(loaded);
}

}  // namespace vantrel::watchdog
