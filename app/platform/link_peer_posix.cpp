#include "app/platform/link_peer.h"

#include "native/socket_owner.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::platform {

namespace {

constexpr unsigned kListenState = 0x0A;

// Addresses a listener can have and still take a connection to 127.0.0.1, as the kernel prints them
// (the IPv4 word in memory order, so 127.0.0.1 reads 0100007F).
bool takesLoopback(std::string_view address) {
    static constexpr std::string_view kAccepting[] = {
        "0100007F",                          // 127.0.0.1
        "00000000",                          // 0.0.0.0
        "00000000000000000000000000000000",  // :: (dual stack)
        "0000000000000000FFFF00000100007F",  // ::ffff:127.0.0.1
        "0000000000000000FFFF000000000000",  // ::ffff:0.0.0.0
    };
    for (const std::string_view a : kAccepting) {
        if (address.size() != a.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < a.size() && same; ++i)
            same = std::toupper(static_cast<unsigned char>(address[i])) == a[i];
        if (same) return true;
    }
    return false;
}

// Inodes of the sockets listening on `port` in one of the kernel's tables.
void listenersIn(const char* table, std::uint16_t port, std::vector<unsigned long>& inodes) {
    FILE* file = std::fopen(table, "re");
    if (!file) return;
    char line[512];
    if (!std::fgets(line, sizeof line, file)) {  // header
        std::fclose(file);
        return;
    }
    while (std::fgets(line, sizeof line, file)) {
        char local[40] = {};
        unsigned localPort = 0;
        unsigned state = 0;
        unsigned long inode = 0;
        const int fields =
            std::sscanf(line, " %*u: %39[0-9A-Fa-f]:%X %*[0-9A-Fa-f]:%*X %X %*x:%*x %*x:%*x %*x %*u %*u %lu",
                        local, &localPort, &state, &inode);
        if (fields != 4 || state != kListenState || localPort != port) continue;
        if (takesLoopback(local)) inodes.push_back(inode);
    }
    std::fclose(file);
}

}  // namespace

std::optional<bool> loopbackPeerIsProcess(std::uint16_t serverPort, std::uint16_t clientPort,
                                          std::int64_t pid) {
    (void)clientPort;
    if (pid <= 0) return false;
    std::vector<unsigned long> inodes;
    listenersIn("/proc/net/tcp", serverPort, inodes);
    listenersIn("/proc/net/tcp6", serverPort, inodes);
    if (inodes.empty()) return false;
    for (const unsigned long inode : inodes) {
        // A listener of another user shows inode 0 to us only when it is gone; any other is checked.
        if (inode == 0 || !native::processHoldsSocket(pid, inode)) return false;
    }
    return true;
}

}  // namespace vantrel::platform
