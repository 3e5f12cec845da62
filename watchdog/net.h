#pragma once

// The few socket operations the link needs, over Winsock or BSD sockets. Every socket made here
// is closed on exec / not inherited, so a runner started by the watchdog never holds the
// watchdog's own sockets.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "watchdog/process_id.h"

namespace vantrel::watchdog::net {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

// Starts and ends the socket library (Winsock 2.2) for the scope of the object; nothing on POSIX.
class SocketLibrary {
public:
    SocketLibrary();
    ~SocketLibrary();
    SocketLibrary(const SocketLibrary&) = delete;
    SocketLibrary& operator=(const SocketLibrary&) = delete;
    bool ok() const { return _ok; }

private:
    bool _ok = false;
};

// One IPv4 address and port, both in network byte order as the socket calls hand them over.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const Endpoint&) const = default;
};

// The port of an endpoint in host byte order.
std::uint16_t portOf(const Endpoint& endpoint);

class Socket {
public:
    static NativeSocket invalidSocket();

    Socket() = default;
    explicit Socket(NativeSocket handle) : _handle(handle) {}
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : _handle(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool valid() const;
    NativeSocket handle() const { return _handle; }
    NativeSocket release();
    void close();

private:
    NativeSocket _handle = invalidSocket();
};

// Listening TCP socket on 127.0.0.1:port (0: any free port). std::nullopt when it cannot be set up.
std::optional<Socket> listenLoopback(std::uint16_t port, int backlog);

// The local end of a socket (bound address and port).
std::optional<Endpoint> localEndpoint(const Socket& socket);

// Accepts one waiting connection; peer receives the client's end.
std::optional<Socket> acceptConnection(const Socket& listener, Endpoint& peer);

// Waits until one of sockets can be read (data, a new connection, an end or an error) or the
// time-out passes. Returns one flag per socket; all false on time-out.
std::vector<bool> waitReadable(std::span<const NativeSocket> sockets, std::chrono::milliseconds timeout);

// >0: bytes read; 0: the peer closed; <0: error.
long receiveSome(const Socket& socket, char* buffer, std::size_t size);

// Sends all of data; false when the connection failed. Never raises SIGPIPE.
bool sendAll(const Socket& socket, std::string_view data);

// Client side: a connection to 127.0.0.1:port, or std::nullopt.
std::optional<Socket> connectLoopback(std::uint16_t port);

// Who holds the client end of a loopback connection.
enum class PeerVerdict {
    Runner,    // the expected process holds it
    Stranger,  // another process holds it
    Unknown,   // the system cannot tell (yet): check again once the peer has sent something
};

// clientEnd is the peer's address as accept() gave it, serverEnd the accepted socket's own end.
PeerVerdict checkPeer(const Endpoint& clientEnd, const Endpoint& serverEnd, ProcessId expected);

}  // namespace vantrel::watchdog::net
