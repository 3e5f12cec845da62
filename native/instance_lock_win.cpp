#include <windows.h>

#include <string>

#include "native/instance_lock.h"
#include "native/win32_text.h"

namespace vantrel::native {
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

InstanceLock::Claim InstanceLock::claim(std::string_view name) {
    Claim result;
    const std::wstring wideName = widen(name);
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, wideName.c_str());
    if (!mutex) {
        const DWORD code = ::GetLastError();
        // A mutex of that name that we may not open is held by someone, but says nothing of ours.
        result.error = "CreateMutex failed (" + std::to_string(code) + "): " + win32ErrorText(code);
        return result;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        result.outcome = Outcome::HeldElsewhere;
        return result;
    }
    result.outcome = Outcome::Acquired;
    result.lock = std::make_unique<MutexLock>(mutex);
    return result;
}

}  // namespace vantrel::native
