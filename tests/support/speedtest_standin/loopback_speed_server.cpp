#include "tests/support/speedtest_standin/loopback_speed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vantrel::testing {

namespace {

constexpr std::size_t kBlock = 128 * 1024;
constexpr auto kUploadCountEvery = std::chrono::milliseconds(50);

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a client that has gone into a failed send; otherwise SIGPIPE would by
        // default end the whole test process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= std::size_t(sent);
    }
    return true;
}

// Reads one line (without its "\n"); false when the connection ends first. Peeks first and takes
// only the line, so the data that may follow it stays in the socket: two calls per line, not one per
// byte, which would weigh on a measured round trip.
bool readLine(int fd, std::string& line) {
    line.clear();
    char buffer[256];
    while (true) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_PEEK);
        if (got <= 0) return false;
        // For "UPLOAD\n" with data behind it, the newline is at index 6, so 7 bytes are taken, 6
        // are kept, and the data waits for the upload loop.
        const char* end = static_cast<const char*>(std::memchr(buffer, '\n', std::size_t(got)));
        const std::size_t take = end ? std::size_t(end - buffer) + 1 : std::size_t(got);
        got = ::recv(fd, buffer, take, 0);
        if (got <= 0) return false;
        // Without a newline in the peeked bytes, or after a short read, the piece is kept and the
        // loop goes on, so a line may be longer than the buffer.
        if (end && std::size_t(got) == take) {
            line.append(buffer, take - 1);
            return true;
        }
        line.append(buffer, std::size_t(got));
    }
}

// Keeps a transfer at a rate: sleeps until `moved` bytes are due.
void pace(std::uint64_t bytesPerSecond, std::uint64_t moved, std::chrono::steady_clock::time_point start) {
    if (bytesPerSecond == 0) return;
    // Due times count from the start of the transfer, so one late wake-up does not add to the
    // next. At 1,000,000 bytes/s, 131,072 bytes are due 131,072 microseconds after the start.
    const auto due = start + std::chrono::microseconds(moved * 1'000'000 / bytesPerSecond);
    std::this_thread::sleep_until(due);
}

}  // namespace

struct LoopbackSpeedServer::Impl {
    Behaviour behaviour;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> served{0};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> workers;
    // Holds finished connections too: a descriptor closed early could be reused by the system, and
    // the destructor would then shut down something else.
    std::vector<int> sockets;

    void acceptLoop() {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            // The 50 ms limit lets the loop notice `stopping` when no client comes; the
            // destructor's join depends on it.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0) continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard lock(mutex);
            sockets.push_back(fd);
            ++served;
            workers.emplace_back([this, fd] { serve(fd); });
        }
    }

    void serve(int fd) {
        const Behaviour b = behaviour;
        if (b.mode == Behaviour::Mode::Silent) {
            char sink[4096];
            while (!stopping && ::recv(fd, sink, sizeof sink, 0) > 0) {
            }
            return;
        }
        // Zero means unpaced, so a rate set together with another mode has no effect.
        const std::uint64_t rate = b.mode == Behaviour::Mode::Slow ? b.bytesPerSecond : 0;
        std::string line;
        while (!stopping && readLine(fd, line)) {
            if (line == "PING") {
                if (!sendAll(fd, "PONG\n", 5)) return;
            } else if (line == "DOWNLOAD") {
                // Bulk data goes with TCP's default, as any bulk sender's; the short answers (to a
                // ping, an upload's counts) keep going out at once.
                const int zero = 0;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &zero, sizeof zero);
                std::vector<char> block(kBlock, 'v');
                const auto start = std::chrono::steady_clock::now();
                std::uint64_t sent = 0;
                while (!stopping) {
                    std::size_t size = kBlock;
                    // With `cutAfterBytes` at 200,000, one block of 131,072 bytes goes out, then
                    // 68,928, then the connection is shut down; at zero it ends before any data.
                    if (b.mode == Behaviour::Mode::Cut) {
                        if (sent >= b.cutAfterBytes) {
                            ::shutdown(fd, SHUT_RDWR);
                            return;
                        }
                        size = std::size_t(std::min<std::uint64_t>(kBlock, b.cutAfterBytes - sent));
                    }
                    // A failed send is the usual end of a download, since the client stops it by
                    // closing.
                    if (!sendAll(fd, block.data(), size)) return;
                    sent += size;
                    pace(rate, sent, start);
                }
                return;
            } else if (line == "UPLOAD") {
                std::vector<char> block(kBlock);
                const auto start = std::chrono::steady_clock::now();
                auto nextCount = start + kUploadCountEvery;
                std::uint64_t received = 0;
                while (!stopping) {
                    // Smaller reads keep the pauses of a slowed upload short: at 1,000,000
                    // bytes/s, 16 KiB means about 16 ms of sleep, a full block about 131 ms, well
                    // past the 50 ms between counts.
                    const ssize_t got =
                        ::recv(fd, block.data(), rate ? std::min<std::size_t>(kBlock, 16 * 1024) : kBlock, 0);
                    // Zero means the client has shut its sending side; it can still read, so the
                    // total is sent after the loop.
                    if (got <= 0) break;
                    received += std::uint64_t(got);
                    pace(rate, received, start);
                    const auto now = std::chrono::steady_clock::now();
                    if (now >= nextCount) {
                        // What has arrived so far: the client's live figure, which the bytes it has
                        // handed to its socket would overstate by the buffers in between.
                        const auto micros =
                            std::chrono::duration_cast<std::chrono::microseconds>(now - start).count();
                        const std::string count =
                            "RECEIVING " + std::to_string(received) + " " + std::to_string(micros) + "\n";
                        if (!sendAll(fd, count.data(), count.size())) return;
                        // Counted from now, so a long wait for data is followed by one count and
                        // not by a burst of missed ones.
                        nextCount = now + kUploadCountEvery;
                    }
                }
                const std::string answer = "RECEIVED " + std::to_string(received) + "\n";
                sendAll(fd, answer.data(), answer.size());
                return;
            } else {
                return;
            }
        }
    }
};

LoopbackSpeedServer::LoopbackSpeedServer(Behaviour behaviour) : _impl(std::make_unique<Impl>()) {
    _impl->behaviour = behaviour;
    _impl->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_impl->listener < 0) throw std::runtime_error("loopback speed server: no socket");
    const int one = 1;
    ::setsockopt(_impl->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    // The destructor does not run when a constructor throws, so the listener is closed here before
    // the exception leaves.
    if (::bind(_impl->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_impl->listener, 16) != 0) {
        ::close(_impl->listener);
        throw std::runtime_error("loopback speed server: cannot listen on 127.0.0.1");
    }
    // Binding to port 0 lets the system choose a free port; it is read back here.
    socklen_t length = sizeof address;
    ::getsockname(_impl->listener, reinterpret_cast<sockaddr*>(&address), &length);
    _impl->port = ntohs(address.sin_port);
    // Started last, once the behaviour, listener and port are set. The thread keeps a plain
    // pointer to the Impl, which stays valid because the destructor joins it first.
    _impl->acceptor = std::thread([impl = _impl.get()] { impl->acceptLoop(); });
}

LoopbackSpeedServer::~LoopbackSpeedServer() {
    _impl->stopping = true;
    // With the acceptor finished, no socket or worker can be added behind the steps below.
    _impl->acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(_impl->mutex);
        // Wakes every connection blocked in a read or a write.
        for (const int fd : _impl->sockets) ::shutdown(fd, SHUT_RDWR);
        workers.swap(_impl->workers);
    }
    for (std::thread& t : workers) t.join();
    // Closed only after the joins, so no worker still uses a descriptor.
    for (const int fd : _impl->sockets) ::close(fd);
    ::close(_impl->listener);
}

int LoopbackSpeedServer::port() const {
    return _impl->port;
}

std::string LoopbackSpeedServer::address() const {
    return "127.0.0.1:" + std::to_string(_impl->port);
}

// Counts accepted connections, including ended ones and those of the silent mode.
int LoopbackSpeedServer::connections() const {
    return _impl->served;
}

}  // namespace vantrel::testing
