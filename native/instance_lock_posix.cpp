/*
 * Claims the single-instance lock by opening a per-name file in the instance folder and taking an
 * exclusive flock on it. The descriptor then belongs to the returned lock object, which holds the
 * claim until it is destroyed. The file itself stays behind; only the flock counts.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "native/instance_lock.h"
#include "native/runtime_folder.h"

namespace vantrel::native {
namespace {

class FileLock final : public InstanceLock {
public:
    explicit FileLock(int fd) : _fd(fd) {}
    ~FileLock() override { ::close(_fd); }  // closing the descriptor drops the flock

private:
    int _fd;
};

// Keeps the name a single path component: a\b becomes a_b.lock.
std::string fileNameFor(std::string_view name) {
    std::string file;
    for (const char c : name) file.push_back(c == '\\' || c == '/' ? '_' : c);
    return file + ".lock";
}

}  // namespace

InstanceLock::Claim InstanceLock::claim(std::string_view name) {
    // The outcome starts as Failed, so the error returns below set only the text.
    Claim result;
    const std::optional<InstanceFolder> folder = instanceFolder(&result.error);
    if (!folder) return result;
    if (!folder->refusal.empty())
        result.note = "the private runtime folder cannot be used (" + folder->refusal +
                      "); the single-instance lock is in " + folder->path.string();
    const std::string path = (folder->path / fileNameFor(name)).string();
    // O_CLOEXEC keeps a program started by exec from inheriting the lock; O_NOFOLLOW refuses a
    // link at the name.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        result.error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, as close() may change errno.
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) {
            result.outcome = Outcome::HeldElsewhere;
        } else {
            result.error = "cannot lock " + path + ": " + std::strerror(code);
        }
        return result;
    }
    result.outcome = Outcome::Acquired;
    result.lock = std::make_unique<FileLock>(fd);
    return result;
}

}  // namespace vantrel::native
