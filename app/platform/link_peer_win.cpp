#include "app/platform/link_peer.h"

#include <winsock2.h>

#include "native/socket_owner.h"

namespace vantrel::platform {

std::optional<bool> loopbackPeerIsProcess(std::uint16_t serverPort, std::uint16_t clientPort,
                                          std::int64_t pid) {
    if (pid <= 0) return false;
    // The server's end of our connection: it is 127.0.0.1:serverPort talking to our port.
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    const auto owner = native::tcpConnectionOwner(loopback, htons(serverPort), loopback, htons(clientPort));
    if (owner && *owner != 0) return static_cast<std::int64_t>(*owner) == pid;
    // Wine never names the owner of an accepted connection (0), only that of a socket its process has
    // used itself, such as the watchdog's listener. Then, as on Linux, every listener on the port that
    // could have taken our connection must be the watchdog's; one not named yet is asked for again.
    const auto listeners = native::tcpLoopbackListenerOwners(htons(serverPort));
    if (!listeners) return std::nullopt;
    if (listeners->empty()) return false;
    bool unnamed = false;
    for (const std::uint32_t listener : *listeners) {
        if (listener == 0) {
            unnamed = true;
        } else if (static_cast<std::int64_t>(listener) != pid) {
            return false;
        }
    }
    if (unnamed) return std::nullopt;
    return true;
}

}  // namespace vantrel::platform
