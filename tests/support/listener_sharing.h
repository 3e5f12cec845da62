#pragma once

// Whether a second listener can join a loopback port that another listener holds, with the options a
// program sets to share a port: on Windows SO_REUSEADDR (which joins any listener that did not ask for
// exclusive use), elsewhere SO_REUSEPORT, with or without SO_REUSEADDR (which joins a listener of the
// same user that set SO_REUSEPORT too). Once joined, the system hands each new connection to either
// listener: a listener whose answers must be its own (the watchdog's link, a test's fake server) is
// refused by every one of them. Qt-free, for the watchdog's tests as well.

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::testing {

struct SharingOptions {
    const char* name;
    bool reuseAddress;
    bool reusePort;  // outside Windows
    friend void PrintTo(const SharingOptions& o, std::ostream* os) { *os << o.name; }
};

inline std::vector<SharingOptions> sharingOptions() {
    return {
        {"Plain", false, false},
        {"ReuseAddress", true, false},
#ifndef _WIN32
        {"ReusePort", false, true},
        {"ReuseAddressAndPort", true, true},
#endif
    };
}

// True when a listener with these options could bind 127.0.0.1:port and listen there; it is closed
// again at once.
inline bool anotherListenerJoins(std::uint16_t port, const SharingOptions& options) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
#ifdef _WIN32
    WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const BOOL on = TRUE;
    if (options.reuseAddress)
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    const bool joined = s != INVALID_SOCKET &&
                        ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                        ::listen(s, 4) == 0;
    if (s != INVALID_SOCKET) ::closesocket(s);
    ::WSACleanup();
    return joined;
#else
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    const int on = 1;
    if (options.reuseAddress) ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (options.reusePort) ::setsockopt(s, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    const bool joined =
        ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(s, 4) == 0;
    ::close(s);
    return joined;
#endif
}

}  // namespace vantrel::testing
