/*
 * Takes the single-instance lock by creating a named mutex, whose existence alone shows that
 * another holder is there.
 */
#include <windows.h>

#include "watchdog/instance_lock.h"
#include "watchdog/win_text.h"

namespace vantrel::watchdog {
namespace {

class MutexLock final : public InstanceLock {
public:
    explicit MutexLock(HANDLE mutex) : _mutex(mutex) {}
    ~MutexLock() override {
        ::ReleaseMutex(_mutex);
        ::CloseHandle(_mutex);
    }

private:
    HANDLE _mutex;
};

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::acquire(std::string_view name) {
    const std::wstring wideName = widen(name);
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, wideName.c_str());
    if (!mutex) return nullptr;
    // CreateMutexW also succeeds for an existing mutex, so only the last error tells; read it
    // before any other call.
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return nullptr;
    }
    return std::make_unique<MutexLock>(mutex);
}

}  // namespace vantrel::watchdog
