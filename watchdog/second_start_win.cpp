#include <windows.h>

#include <algorithm>
#include <string>

#include "native/instance_lock.h"
#include "native/win32_text.h"
#include "watchdog/second_start.h"

namespace vantrel::watchdog {
namespace {

// The runner's hand-over pipe: the name Qt's local server gives it (runner/single_instance.cpp), the
// lock's name with its backslash replaced, under the pipe namespace.
std::wstring handOverPipe() {
    std::string name = native::kRunnerLockName;
    std::replace(name.begin(), name.end(), '\\', '_');
    return L"\\\\.\\pipe\\" + native::widen(name);
}

class Handle {
public:
    explicit Handle(HANDLE h) : _h(h) {}
    ~Handle() {
        if (_h && _h != INVALID_HANDLE_VALUE) ::CloseHandle(_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return _h; }
    bool valid() const { return _h && _h != INVALID_HANDLE_VALUE; }

private:
    HANDLE _h;
};

DWORD msLeft(ULONGLONG deadline) {
    const ULONGLONG now = ::GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// One overlapped transfer, bounded by the deadline; the bytes moved, or -1.
long transfer(HANDLE pipe, bool write, char* buffer, DWORD size, ULONGLONG deadline) {
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event.valid()) return -1;
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL done = write ? ::WriteFile(pipe, buffer, size, nullptr, &overlapped)
                            : ::ReadFile(pipe, buffer, size, nullptr, &overlapped);
    if (!done && ::GetLastError() != ERROR_IO_PENDING) return -1;
    if (::WaitForSingleObject(event.get(), msLeft(deadline)) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &overlapped);
        DWORD ignored = 0;
        ::GetOverlappedResult(pipe, &overlapped, &ignored, TRUE);
        return -1;
    }
    DWORD moved = 0;
    if (!::GetOverlappedResult(pipe, &overlapped, &moved, FALSE)) return -1;
    return static_cast<long>(moved);
}

}  // namespace

bool askRunnerToShow(std::chrono::milliseconds wait) {
    // The runner may take the foreground only when we, the process the user just started, allow it.
    ::AllowSetForegroundWindow(ASFW_ANY);
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(wait.count());
    const std::wstring name = handOverPipe();
    while (msLeft(deadline) > 0) {
        Handle pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr));
        if (!pipe.valid()) {
            // Not listening yet (a runner still starting), or busy with another caller.
            if (::GetLastError() == ERROR_PIPE_BUSY) {
                ::WaitNamedPipeW(name.c_str(), std::min<DWORD>(250, std::max<DWORD>(1, msLeft(deadline))));
            } else {
                ::Sleep(std::min<DWORD>(250, msLeft(deadline)));
            }
            continue;
        }
        char request[] = "show\n";
        if (transfer(pipe.get(), true, request, 5, deadline) != 5) return false;
        // A runner rebuilding its engine answers only once it is done.
        std::string answer;
        char buffer[64];
        while (answer.find('\n') == std::string::npos && answer.size() < 64) {
            const long n = transfer(pipe.get(), false, buffer, sizeof buffer, deadline);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        return answer == "shown\n";
    }
    return false;
}

void tellUser(const std::string& title, const std::string& utf8Text) {
    ::MessageBoxW(nullptr, native::widen(utf8Text).c_str(), native::widen(title).c_str(),
                  MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace vantrel::watchdog
