#include <dwmapi.h>
#include <dxgi.h>
#include <shellapi.h>
#include <windows.h>

#include <QWidget>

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

}  // namespace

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
    HWND hwnd = hwndOf(window);
    const BOOL dark = TRUE;
    ::DwmSetWindowAttribute(hwnd, kDwmUseImmersiveDarkMode, &dark, sizeof dark);
    const DWORD none = kDwmColorNone;
    ::DwmSetWindowAttribute(hwnd, kDwmBorderColor, &none, sizeof none);
}

void bringToFront(QWidget* window) {
    HWND hwnd = hwndOf(window);
    ::ShowWindow(hwnd, ::IsIconic(hwnd) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(hwnd);
    ::BringWindowToTop(hwnd);
}

void allowOtherProcessToComeForward() {
    // The second runner is the foreground process (the user just started it); it may pass that on.
    ::AllowSetForegroundWindow(ASFW_ANY);
}

}  // namespace vantrel::runner
