/*
 * Wraps the BSD socket calls for TCP over loopback: one side listens, waits for readable sockets
 * and accepts, the other connects, and both exchange bytes. Socket owns one descriptor and closes
 * it when destroyed, so the early returns release what they opened. Endpoints keep network byte
 * order; ports are converted only to be compared or reported. On Linux, checkPeer first finds the
 * inode of the client's socket in the kernel's table, then asks whether the expected process holds
 * it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "native/socket_owner.h"
#include "watchdog/net.h"

namespace vantrel::watchdog {

ProcessId currentProcessId() {
    return static_cast<ProcessId>(::getpid());
}

}  // namespace vantrel::watchdog

namespace vantrel::watchdog::net {
namespace {

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

#ifdef __linux__
// The inode of the socket whose local end is clientEnd and remote end serverEnd, from the
// kernel's table of IPv4 TCP sockets; 0 when there is none.
unsigned long findSocketInode(const Endpoint& clientEnd, const Endpoint& serverEnd) {
    // The "e" in the mode sets close-on-exec, so a child started meanwhile does not inherit the
    // table's descriptor.
    FILE* table = std::fopen("/proc/net/tcp", "re");
    if (!table) return 0;
    char line[512];
    unsigned long found = 0;
    std::fgets(line, sizeof line, table);  // header
    while (!found && std::fgets(line, sizeof line, table)) {
        unsigned int localAddress = 0, localPort = 0, remoteAddress = 0, remotePort = 0;
        unsigned long inode = 0;
        const int fields = std::sscanf(line, " %*u: %8X:%4X %8X:%4X %*x %*x:%*x %*x:%*x %*x %*u %*u %lu",
                                       &localAddress, &localPort, &remoteAddress, &remotePort, &inode);
        // Connections that no process owns any more, as in TIME_WAIT, are listed with inode 0,
        // which is also this function's "not found".
        if (fields != 5 || inode == 0) continue;
        // The kernel prints the address word as stored (network order) and the port in host order.
        if (localAddress == clientEnd.address && localPort == ntohs(clientEnd.port) &&
            remoteAddress == serverEnd.address && remotePort == ntohs(serverEnd.port)) {
            found = inode;
        }
    }
    std::fclose(table);
    return found;
}
#endif

}  // namespace

std::uint16_t portOf(const Endpoint& endpoint) {
    return ntohs(endpoint.port);
}

SocketLibrary::SocketLibrary() : _ok(true) {}
SocketLibrary::~SocketLibrary() = default;

NativeSocket Socket::invalidSocket() {
    return -1;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        _handle = other.release();
    }
    return *this;
}

bool Socket::valid() const {
    return _handle >= 0;
}

NativeSocket Socket::release() {
    const NativeSocket handle = _handle;
    _handle = invalidSocket();
    return handle;
}

void Socket::close() {
    if (valid()) ::close(_handle);
    // Forgetting the number makes a second close harmless: the system may already have given it to
    // another file.
    _handle = invalidSocket();
}

std::optional<Socket> listenLoopback(std::uint16_t port, int backlog) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return std::nullopt;
    // Lets a restarted watchdog bind its port while connections of the previous one still linger
    // in TIME_WAIT.
    const int on = 1;
    ::setsockopt(socket.handle(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = loopbackAddress(port);
    if (::bind(socket.handle(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.handle(), backlog) != 0) {
        return std::nullopt;
    }
    return socket;
}

std::optional<Endpoint> localEndpoint(const Socket& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket.handle(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    return Endpoint{address.sin_addr.s_addr, address.sin_port};
}

std::optional<Socket> acceptConnection(const Socket& listener, Endpoint& peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Close-on-exec does not pass from the listener to accepted sockets, so it is asked for again.
    // On failure peer stays untouched.
    const int handle =
        ::accept4(listener.handle(), reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
    if (handle < 0) return std::nullopt;
    peer = Endpoint{address.sin_addr.s_addr, address.sin_port};
    return Socket(handle);
}

std::vector<bool> waitReadable(std::span<const NativeSocket> sockets, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    fds.reserve(sockets.size());
    for (const NativeSocket s : sockets) fds.push_back(pollfd{s, POLLIN, 0});
    std::vector<bool> ready(sockets.size(), false);
    const int result = ::poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
    // An error, including a signal that interrupts the wait, looks like a time-out to the caller.
    if (result <= 0) return ready;
    // poll reports hang-ups and errors even though only POLLIN was asked for; flagging them lets
    // the next read find out.
    for (std::size_t i = 0; i < fds.size(); ++i) ready[i] = fds[i].revents != 0;
    return ready;
}

long receiveSome(const Socket& socket, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(socket.handle(), buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

bool sendAll(const Socket& socket, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(socket.handle(), data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send may take only part: if it takes 600 of 1000 bytes, the last 400 go in the next
        // round.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<Socket> connectLoopback(std::uint16_t port) {
    Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return std::nullopt;
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(socket.handle(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }
    return socket;
}

PeerVerdict checkPeer(const Endpoint& clientEnd, const Endpoint& serverEnd, ProcessId expected) {
#ifdef __linux__
    const unsigned long inode = findSocketInode(clientEnd, serverEnd);
    // A missing row or an unreadable table proves nothing about the peer, so it does not count as
    // a Stranger.
    if (inode == 0) return PeerVerdict::Unknown;
    return native::processHoldsSocket(expected, inode) ? PeerVerdict::Runner : PeerVerdict::Stranger;
#else
    (void)clientEnd;
    (void)serverEnd;
    (void)expected;
    return PeerVerdict::Unknown;
#endif
}

}  // namespace vantrel::watchdog::net
