#include <dwmapi.h>
#include <dxgi.h>
#include <io.h>
#include <shellapi.h>
#include <windows.h>

#include <QByteArray>
#include <QWidget>

#include <cstdio>
#include <iostream>

#include "host_api/win32_window_backend.h"
#include "runner/host_platform.h"

namespace vantrel::runner {
namespace {

constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr DWORD kDwmBorderColor = 34;
constexpr DWORD kDwmColorNone = 0xFFFFFFFE;
constexpr UINT kWmCopyGlobalData = 0x0049;

HWND hwndOf(QWidget* window) {
    return reinterpret_cast<HWND>(window->winId());
}

// A stream without a handle of its own (a GUI program that nobody redirected) goes to the console.
void reopenOnConsole(FILE* stream, int descriptor) {
    if (::_get_osfhandle(descriptor) >= 0) return;
    if (!std::freopen("CONOUT$", "w", stream)) ::_dup2(::_fileno(stdout), descriptor);
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

class WindowsMessageWatch final : public NativeMessageWatch {
public:
    WindowsMessageWatch(HWND window, NativeMessageHandler handler)
        : _window(window), _handler(std::move(handler)) {}

    bool offer(const QByteArray& type, void* message, qintptr* result) override {
        // The window's native events come from Qt's window procedure alone, once per message the
        // window receives, sent or posted. (The application's native event filters would see a posted
        // message twice: once from the event loop before it dispatches it, once more from the window
        // procedure.)
        if (type != "windows_generic_MSG") return false;
        const MSG* m = static_cast<const MSG*>(message);
        if (m->hwnd != _window) return false;
        std::intptr_t answer = 0;
        if (!_handler(m->message, m->wParam, m->lParam, &answer)) return false;
        if (result) *result = answer;
        return true;
    }

private:
    HWND _window;
    NativeMessageHandler _handler;
};

}  // namespace

void attachOrCreateConsole() {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!::IsDebuggerPresent() || !::AllocConsole()) return;
    }
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
}

QStringList commandLineArguments(int, char**) {
    // main()'s argv holds the ANSI code page's rendering; the command line itself is UTF-16.
    QStringList args;
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return args;
    for (int i = 1; i < count; ++i) {
        QString arg = QString::fromWCharArray(words[i]);
        // A lone surrogate has no UTF-8 form: that argument becomes empty.
        if (!arg.isValidUtf16()) arg.clear();
        args.push_back(std::move(arg));
    }
    ::LocalFree(words);
    return args;
}

VantrelWindowHandle nativeHandle(QWidget* window) {
    return reinterpret_cast<VantrelWindowHandle>(hwndOf(window));
}

void* viewGraphicsAdapter() {
    // Adapter 0, the one Qt's Direct3D backend renders on by default; kept for the process's life.
    static IDXGIAdapter* adapter = [] {
        IDXGIFactory1* factory = nullptr;
        IDXGIAdapter* first = nullptr;
        if (SUCCEEDED(::CreateDXGIFactory1(__uuidof(IDXGIFactory1), reinterpret_cast<void**>(&factory)))) {
            factory->EnumAdapters(0, &first);
            factory->Release();
        }
        return first;
    }();
    return adapter;
}

void allowFileDrops(QWidget* window) {
    if (!window) return;
    HWND hwnd = hwndOf(window);
    if (!hwnd) return;
    ::ChangeWindowMessageFilterEx(hwnd, WM_DROPFILES, MSGFLT_ALLOW, nullptr);
    ::ChangeWindowMessageFilterEx(hwnd, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
    ::ChangeWindowMessageFilterEx(hwnd, kWmCopyGlobalData, MSGFLT_ALLOW, nullptr);
    ::DragAcceptFiles(hwnd, TRUE);
}

void applyFrameAttributes(QWidget* window) {
    const BOOL dark = TRUE;
    ::DwmSetWindowAttribute(hwndOf(window), kDwmUseImmersiveDarkMode, &dark, sizeof dark);
    applyBorderColour(window);
}

void applyBorderColour(QWidget* window) {
    const DWORD none = kDwmColorNone;
    ::DwmSetWindowAttribute(hwndOf(window), kDwmBorderColor, &none, sizeof none);
}

host::WindowBackend* nativeWindowBackend() {
    static host::Win32WindowBackend backend;
    return &backend;
}

std::unique_ptr<NativeMessageWatch> watchNativeMessages(QWidget* window, NativeMessageHandler handler) {
    return std::make_unique<WindowsMessageWatch>(hwndOf(window), std::move(handler));
}

void bringToFront(QWidget* window) {
    // Restored through Qt, whose idea of the window's state would otherwise follow only later.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    HWND hwnd = hwndOf(window);
    ::SetForegroundWindow(hwnd);
    ::BringWindowToTop(hwnd);
}

void allowOtherProcessToComeForward() {
    // The second runner is the foreground process (the user just started it); it may pass that on.
    ::AllowSetForegroundWindow(ASFW_ANY);
}

}  // namespace vantrel::runner
