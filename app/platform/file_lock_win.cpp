/*
 * Takes and releases the exclusive file lock through Win32. tryLock() drops any lock this object
 * still holds, creates the parent folders, opens the file and asks for the lock; the handle is
 * stored only once that succeeds. A non-null _handle therefore means locked, which isLocked()
 * reports and unlock() tests, so a second unlock() does nothing.
 */
#include "app/platform/file_lock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "native/win32_text.h"

namespace vantrel {

using native::win32ErrorText;

FileLock::Result FileLock::tryLock(const std::filesystem::path& path, std::string* error) {
    unlock();
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        if (error) *error = "impossible de créer " + path.parent_path().string() + " : " + ec.message();
        return Result::Failed;
    }
    // Others may open the file (the lock, not the sharing mode, is what excludes them), so a probe of
    // a second instance can reach LockFileEx and learn that the lock is taken.
    HANDLE handle = CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) *error = "impossible d'ouvrir " + path.string() + " : " + win32ErrorText(GetLastError());
        return Result::Failed;
    }
    // Zeroed, it sets the locked range to start at offset 0; the two MAXDWORD values give the
    // longest length, so even an empty file is covered.
    OVERLAPPED overlapped{};
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &overlapped)) {
        // Read before CloseHandle, which may replace the thread's last error.
        const DWORD code = GetLastError();
        CloseHandle(handle);
        const bool busy = code == ERROR_LOCK_VIOLATION;
        if (error) {
            *error = busy ? path.string() + " est verrouillé par un autre processus"
                          : "impossible de verrouiller " + path.string() + " : " + win32ErrorText(code);
        }
        return busy ? Result::Busy : Result::Failed;
    }
    _handle = handle;
    return Result::Acquired;
}

void FileLock::unlock() {
    if (!_handle) return;
    OVERLAPPED overlapped{};
    // UnlockFileEx needs exactly the range that tryLock() locked.
    UnlockFileEx(static_cast<HANDLE>(_handle), 0, MAXDWORD, MAXDWORD, &overlapped);
    CloseHandle(static_cast<HANDLE>(_handle));
    _handle = nullptr;
}

bool FileLock::isLocked() const {
    return _handle != nullptr;
}

}  // namespace vantrel
