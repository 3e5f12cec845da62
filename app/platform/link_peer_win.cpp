#include "app/platform/link_peer.h"

// winsock2 before windows.h, and iphlpapi after both; the blank lines keep the order when sorted.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <vector>

namespace vantrel::platform {

bool loopbackPeerIsProcess(std::uint16_t serverPort, std::uint16_t clientPort, std::int64_t pid) {
    if (pid <= 0) return false;
    std::vector<unsigned char> buffer(16 * 1024);
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        ULONG size = static_cast<ULONG>(buffer.size());
        result =
            ::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (result == ERROR_INSUFFICIENT_BUFFER) buffer.resize(size + 4096);
    }
    if (result != NO_ERROR) return false;
    const DWORD loopback = htonl(INADDR_LOOPBACK);
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        // The server's end of our connection: it is 127.0.0.1:serverPort talking to our port. Ports sit
        // in the low 16 bits in network order.
        if (row.dwLocalAddr == loopback && static_cast<u_short>(row.dwLocalPort) == htons(serverPort) &&
            row.dwRemoteAddr == loopback && static_cast<u_short>(row.dwRemotePort) == htons(clientPort)) {
            return row.dwOwningPid != 0 && static_cast<std::int64_t>(row.dwOwningPid) == pid;
        }
    }
    return false;
}

}  // namespace vantrel::platform
