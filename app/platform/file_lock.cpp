/*
 * Keeps one owner per lock: a move hands the open handle over and leaves the source unlocked, and
 * destruction unlocks.
 */
#include "app/platform/file_lock.h"

#include <utility>

namespace vantrel {

FileLock::~FileLock() {
    unlock();
}

FileLock::FileLock(FileLock&& other) noexcept {
#ifdef _WIN32
    _handle = std::exchange(other._handle, nullptr);
#else
    _fd = std::exchange(other._fd, -1);
#endif
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // Our own lock goes first; overwriting its handle would leave that file open and locked.
        unlock();
#ifdef _WIN32
        _handle = std::exchange(other._handle, nullptr);
#else
        _fd = std::exchange(other._fd, -1);
#endif
    }
    return *this;
}

bool FileLock::isAvailable(const std::filesystem::path& path, std::string* error) {
    FileLock probe;
    if (probe.tryLock(path, error) != Result::Acquired) return false;
    probe.unlock();
    return true;
}

}  // namespace vantrel
