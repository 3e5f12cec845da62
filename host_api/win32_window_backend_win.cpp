/*
 * Forwards timer and message requests to the matching Win32 calls, turning window handles into
 * HWNDs and nonzero results into true.
 */
#include <windows.h>

#include "host_api/win32_window_backend.h"

namespace vantrel::host {

bool Win32WindowBackend::setTimer(VantrelWindowHandle window, std::uintptr_t timerId,
                                  std::uint32_t periodMs) {
    // With no callback given, expiry arrives as WM_TIMER; an existing timer with the same window
    // and id is replaced.
    return ::SetTimer(reinterpret_cast<HWND>(window), timerId, periodMs, nullptr) != 0;
}

void Win32WindowBackend::killTimer(VantrelWindowHandle window, std::uintptr_t timerId) {
    ::KillTimer(reinterpret_cast<HWND>(window), timerId);
}

bool Win32WindowBackend::postMessage(VantrelWindowHandle window, std::uint32_t message, std::uintptr_t wparam,
                                     std::intptr_t lparam) {
    // True means queued, not yet handled.
    return ::PostMessageW(reinterpret_cast<HWND>(window), message, wparam, lparam) != 0;
}

}  // namespace vantrel::host
