#pragma once

#include <filesystem>
#include <string>

namespace vantrel {

// An exclusive, non-blocking lock on a file, held until unlock() or destruction. Qt-free so the
// Windows side can be cross-built on its own.
//
// The lock belongs to this object's open handle (flock on POSIX, LockFileEx on Windows), not to the
// process: a second FileLock on the same path fails even inside the same process, which is what lets
// one running instance of the application notice another.
class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;

    enum class Result { Acquired, Busy, Failed };

    // Creates the file (and its parent folders) when missing, opens it for appending and takes the
    // exclusive lock without waiting. Busy: someone else holds it. On anything but Acquired nothing
    // stays open and `error` says why.
    Result tryLock(const std::filesystem::path& path, std::string* error = nullptr);
    void unlock();
    bool isLocked() const;

    // True when nobody holds the lock right now: takes it and lets it go at once.
    static bool isAvailable(const std::filesystem::path& path, std::string* error = nullptr);

private:
#ifdef _WIN32
    void* _handle = nullptr;
#else
    int _fd = -1;
#endif
};

}  // namespace vantrel
