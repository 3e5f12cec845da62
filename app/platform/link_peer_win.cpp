#include "app/platform/link_peer.h"

#include <winsock2.h>

#include "native/socket_owner.h"

namespace vantrel::platform {

bool loopbackPeerIsProcess(std::uint16_t serverPort, std::uint16_t clientPort, std::int64_t pid) {
    if (pid <= 0) return false;
    // The server's end of our connection: it is 127.0.0.1:serverPort talking to our port.
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    const auto owner = native::tcpConnectionOwner(loopback, htons(serverPort), loopback, htons(clientPort));
    return owner && *owner != 0 && static_cast<std::int64_t>(*owner) == pid;
}

}  // namespace vantrel::platform
