#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "native/socket_owner.h"
#include "watchdog/net.h"

namespace vantrel::watchdog {

ProcessId currentProcessId() {
    return static_cast<ProcessId>(::GetCurrentProcessId());
}

}  // namespace vantrel::watchdog

namespace vantrel::watchdog::net {
namespace {

SOCKET raw(const Socket& socket) {
    return static_cast<SOCKET>(socket.handle());
}

sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

Socket newTcpSocket() {
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    return Socket(static_cast<NativeSocket>(s));
}

}  // namespace

std::uint16_t portOf(const Endpoint& endpoint) {
    return ntohs(endpoint.port);
}

SocketLibrary::SocketLibrary() {
    WSADATA data{};
    _ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

SocketLibrary::~SocketLibrary() {
    if (_ok) ::WSACleanup();
}

NativeSocket Socket::invalidSocket() {
    return static_cast<NativeSocket>(INVALID_SOCKET);
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        _handle = other.release();
    }
    return *this;
}

bool Socket::valid() const {
    return _handle != invalidSocket();
}

NativeSocket Socket::release() {
    const NativeSocket handle = _handle;
    _handle = invalidSocket();
    return handle;
}

void Socket::close() {
    if (valid()) ::closesocket(static_cast<SOCKET>(_handle));
    _handle = invalidSocket();
}

std::optional<Socket> listenLoopback(std::uint16_t port, int backlog) {
    Socket socket = newTcpSocket();
    if (!socket.valid()) return std::nullopt;
    // Exclusive use rather than SO_REUSEADDR: on Windows the latter lets any other process bind
    // the same port and take over connections meant for the watchdog.
    const BOOL on = TRUE;
    ::setsockopt(raw(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    const sockaddr_in address = loopbackAddress(port);
    if (::bind(raw(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(raw(socket), backlog) != 0) {
        return std::nullopt;
    }
    // The application checks in the TCP table that the end it reached is this process's before it
    // sends a byte. Windows names the owner of every socket; Wine names none it accepted, and the owner
    // of another only once its process has used the socket itself (until then the Wine server alone
    // holds it, and the table says 0): a harmless query of the bytes waiting names the listener, by
    // which the application then knows us.
    u_long waiting = 0;
    ::ioctlsocket(raw(socket), FIONREAD, &waiting);
    return socket;
}

std::optional<Endpoint> localEndpoint(const Socket& socket) {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getsockname(raw(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
    return Endpoint{address.sin_addr.s_addr, address.sin_port};
}

std::optional<Socket> acceptConnection(const Socket& listener, Endpoint& peer) {
    sockaddr_in address{};
    int length = sizeof address;
    const SOCKET s = ::accept(raw(listener), reinterpret_cast<sockaddr*>(&address), &length);
    if (s == INVALID_SOCKET) return std::nullopt;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    peer = Endpoint{address.sin_addr.s_addr, address.sin_port};
    return Socket(static_cast<NativeSocket>(s));
}

std::vector<bool> waitReadable(std::span<const NativeSocket> sockets, std::chrono::milliseconds timeout) {
    std::vector<bool> ready(sockets.size(), false);
    fd_set readSet;
    fd_set errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&errorSet);
    for (const NativeSocket s : sockets) {
        FD_SET(static_cast<SOCKET>(s), &readSet);
        FD_SET(static_cast<SOCKET>(s), &errorSet);
    }
    timeval wait{};
    wait.tv_sec = static_cast<long>(timeout.count() / 1000);
    wait.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
    if (::select(0, &readSet, nullptr, &errorSet, &wait) <= 0) return ready;
    for (std::size_t i = 0; i < sockets.size(); ++i) {
        const auto s = static_cast<SOCKET>(sockets[i]);
        ready[i] = FD_ISSET(s, &readSet) || FD_ISSET(s, &errorSet);
    }
    return ready;
}

long receiveSome(const Socket& socket, char* buffer, std::size_t size) {
    return ::recv(raw(socket), buffer, static_cast<int>(size), 0);
}

bool sendAll(const Socket& socket, std::string_view data) {
    while (!data.empty()) {
        const int n = ::send(raw(socket), data.data(), static_cast<int>(data.size()), 0);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<Socket> connectLoopback(std::uint16_t port) {
    Socket socket = newTcpSocket();
    if (!socket.valid()) return std::nullopt;
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(raw(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return std::nullopt;
    }
    return socket;
}

PeerVerdict checkPeer(const Endpoint& clientEnd, const Endpoint& serverEnd, ProcessId expected) {
    const auto owner =
        native::tcpConnectionOwner(clientEnd.address, clientEnd.port, serverEnd.address, serverEnd.port);
    // Wine names the owner only once the client has used its socket; 0 is never a real owner.
    if (!owner || *owner == 0) return PeerVerdict::Unknown;
    return *owner == expected ? PeerVerdict::Runner : PeerVerdict::Stranger;
}

}  // namespace vantrel::watchdog::net
