#include "app/platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {

FileLock::Result FileLock::tryLock(const std::filesystem::path& path, std::string* error) {
    unlock();
    auto fail = [&](const std::string& what, int code) {
        if (error) *error = what + " : " + std::strerror(code);
        return Result::Failed;
    };
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        if (error) *error = "impossible de créer " + path.parent_path().string() + " : " + ec.message();
        return Result::Failed;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail("impossible d'ouvrir " + path.string(), errno);
    // flock, not fcntl: fcntl locks belong to the process and vanish when any descriptor of the file
    // closes, so a second open inside the same process would neither see nor keep the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            if (error) *error = path.string() + " est verrouillé par un autre processus";
            return Result::Busy;
        }
        return fail("impossible de verrouiller " + path.string(), code);
    }
    _fd = fd;
    return Result::Acquired;
}

void FileLock::unlock() {
    if (_fd < 0) return;
    ::flock(_fd, LOCK_UN);
    ::close(_fd);
    _fd = -1;
}

bool FileLock::isLocked() const {
    return _fd >= 0;
}

}  // namespace vantrel
