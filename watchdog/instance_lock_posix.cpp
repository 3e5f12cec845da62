#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "watchdog/instance_lock.h"

namespace vantrel::watchdog {
namespace {

class FileLock final : public InstanceLock {
public:
    explicit FileLock(int fd) : _fd(fd) {}
    ~FileLock() override { ::close(_fd); }  // closing the descriptor drops the flock

private:
    int _fd;
};

// Per-user folder for the lock file: the session's runtime folder, else /tmp with the user id
// in the name so that users never share (or block) each other's lock.
std::filesystem::path lockFilePath(std::string_view name) {
    std::string file;
    for (const char c : name) file.push_back(c == '\\' || c == '/' ? '_' : c);
    file += ".lock";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        return std::filesystem::path(runtime) / file;
    }
    return std::filesystem::path("/tmp") / ("vantrel-" + std::to_string(::getuid()) + "-" + file);
}

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::acquire(std::string_view name) {
    const std::string path = lockFilePath(name).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileLock>(fd);
}

}  // namespace vantrel::watchdog
