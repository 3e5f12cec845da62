#pragma once

// Who holds a socket, from the kernel's tables: the check that a peer on the loopback interface is the
// process it claims to be, shared by the watchdog and the application.

#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::native {

#ifdef _WIN32

// The process that owns the IPv4 TCP connection with these ends (addresses and ports in network
// order, as sockets hold them). None when the connection is not in the table or the table cannot be
// read; 0 when the system does not name the owner yet (Wine does so until the socket is first used).
std::optional<std::uint32_t> tcpConnectionOwner(std::uint32_t localAddress, std::uint16_t localPort,
                                                std::uint32_t remoteAddress, std::uint16_t remotePort);

// The owners of every TCP socket listening on `port` (network order) that could take a connection to
// 127.0.0.1: IPv4 on 127.0.0.1 or on any address, IPv6 on any address or on ::ffff:127.0.0.1. 0 for
// an owner the system does not name (Wine, until the owner has used the socket itself). None when a
// table cannot be read.
std::optional<std::vector<std::uint32_t>> tcpLoopbackListenerOwners(std::uint16_t port);

#else

// True when process `pid` has a descriptor open on the socket with this inode (as /proc/net/tcp
// prints it). False when it has none, or when its descriptors cannot be read (another user's process).
bool processHoldsSocket(std::int64_t pid, unsigned long inode);

#endif

}  // namespace vantrel::native
