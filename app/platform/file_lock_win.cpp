#include "app/platform/file_lock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace vantrel {

namespace {

std::string lastErrorText(DWORD code) {
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length ? std::string(buffer, length) : "error " + std::to_string(code);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

}  // namespace

FileLock::Result FileLock::tryLock(const std::filesystem::path& path, std::string* error) {
    unlock();
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        if (error) *error = "cannot create " + path.parent_path().string() + ": " + ec.message();
        return Result::Failed;
    }
    // Others may open the file (the lock, not the sharing mode, is what excludes them), so a probe of
    // a second instance can reach LockFileEx and learn that the lock is taken.
    HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) *error = "cannot open " + path.string() + ": " + lastErrorText(GetLastError());
        return Result::Failed;
    }
    OVERLAPPED overlapped{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &overlapped)) {
        const DWORD code = GetLastError();
        CloseHandle(handle);
        const bool busy = code == ERROR_LOCK_VIOLATION;
        if (error) {
            *error = busy ? path.string() + " is locked by another process"
                          : "cannot lock " + path.string() + ": " + lastErrorText(code);
        }
        return busy ? Result::Busy : Result::Failed;
    }
    _handle = handle;
    return Result::Acquired;
}

void FileLock::unlock() {
    if (!_handle) return;
    OVERLAPPED overlapped{};
    UnlockFileEx(static_cast<HANDLE>(_handle), 0, MAXDWORD, MAXDWORD, &overlapped);
    CloseHandle(static_cast<HANDLE>(_handle));
    _handle = nullptr;
}

bool FileLock::isLocked() const {
    return _handle != nullptr;
}

}  // namespace vantrel
