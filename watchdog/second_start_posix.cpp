#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "native/runtime_folder.h"
#include "watchdog/log.h"
#include "watchdog/second_start.h"

namespace vantrel::watchdog {
namespace {

// Whether the other end of a connected local socket runs as this user.
bool peerIsThisUser(int fd) {
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(fd, &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

class Fd {
public:
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd() {
        if (_fd >= 0) ::close(_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

}  // namespace

bool askRunnerToShow(std::chrono::milliseconds wait) {
    // The runner's hand-over socket beside the lock files (runner/single_instance.cpp). When that
    // folder is too deep for a socket path, the runner uses a name derived from the folder that this
    // Qt-free program does not compute: then it is not asked, and the user is told instead.
    const std::optional<native::InstanceFolder> folder = native::instanceFolder();
    if (!folder) return false;
    const std::string path = (folder->path / "vantrel-runner.sock").string();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const auto deadline = std::chrono::steady_clock::now() + wait;
    const auto msLeft = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    while (msLeft() > 0) {
        Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (socket.get() < 0) return false;
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // Not listening yet: a runner still starting.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(250, msLeft())));
            continue;
        }
        if (!peerIsThisUser(socket.get())) {
            logLine("watchdog: the runner's hand-over socket " + path +
                    " belongs to another user; not talking to it");
            return false;
        }
        if (::send(socket.get(), "show\n", 5, MSG_NOSIGNAL) != 5) return false;
        std::string answer;
        char buffer[64];
        while (answer.find('\n') == std::string::npos && answer.size() < 64) {
            pollfd readable{socket.get(), POLLIN, 0};
            if (::poll(&readable, 1, msLeft()) != 1) break;
            const ssize_t n = ::recv(socket.get(), buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        return answer == "shown\n";
    }
    return false;
}

void tellUser(const std::string& title, const std::string& utf8Text) {
    logLine(title + ": " + utf8Text);
}

}  // namespace vantrel::watchdog
