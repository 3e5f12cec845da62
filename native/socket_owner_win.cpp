/*
 * Finds socket owners by reading a snapshot of the system's TCP tables and scanning its rows. Both
 * searches share one reader that returns raw bytes, which they view as the table type that fits
 * the family and class they asked for. In the listener search an unreadable table gives none and
 * no match an empty list; the connection search gives none for both.
 */
#include "native/socket_owner.h"

// winsock2 before windows.h, and iphlpapi after both; the blank lines keep the order when sorted.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <cstring>
#include <vector>

namespace vantrel::native {
namespace {

// One of the system's TCP tables; none when it cannot be read.
std::optional<std::vector<unsigned char>> tcpTable(ULONG family, TCP_TABLE_CLASS kind) {
    // The table grows between the size query and the read when connections open meanwhile.
    std::vector<unsigned char> buffer(16 * 1024);
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The preset result lets the first read run. If the table still does not fit at the fourth,
    // the check below returns none.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        ULONG size = static_cast<ULONG>(buffer.size());
        result = ::GetExtendedTcpTable(buffer.data(), &size, FALSE, family, kind, 0);
        // size now holds the bytes needed; the extra 4096 leave room for rows added before the
        // next read.
        if (result == ERROR_INSUFFICIENT_BUFFER) buffer.resize(size + 4096);
    }
    if (result != NO_ERROR) return std::nullopt;
    // The buffer may be larger than the table, so readers must go by dwNumEntries, not by its
    // size.
    return buffer;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> tcpLoopbackListenerOwners(std::uint16_t port) {
    const auto v4 = tcpTable(AF_INET, TCP_TABLE_OWNER_PID_LISTENER);
    const auto v6 = tcpTable(AF_INET6, TCP_TABLE_OWNER_PID_LISTENER);
    // One table alone could miss a listener, so both must be readable.
    if (!v4 || !v6) return std::nullopt;
    std::vector<std::uint32_t> owners;
    const auto* table4 = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4->data());
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    for (DWORD i = 0; i < table4->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table4->table[i];
        // The cast drops the upper half of the field, which is not part of the port. On a
        // little-endian machine port 8080 (0x1F90) reads as 0x901F, in the table as in the
        // argument.
        if (static_cast<u_short>(row.dwLocalPort) != port) continue;
        if (row.dwLocalAddr == loopback || row.dwLocalAddr == htonl(INADDR_ANY))
            owners.push_back(static_cast<std::uint32_t>(row.dwOwningPid));
    }
    static constexpr unsigned char kAny[16] = {};
    static constexpr unsigned char kMappedLoopback[16] = {0, 0, 0,    0,    0,   0, 0, 0,
                                                          0, 0, 0xff, 0xff, 127, 0, 0, 1};
    const auto* table6 = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6->data());
    for (DWORD i = 0; i < table6->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = table6->table[i];
        if (static_cast<u_short>(row.dwLocalPort) != port) continue;
        if (std::memcmp(row.ucLocalAddr, kAny, 16) == 0 ||
            std::memcmp(row.ucLocalAddr, kMappedLoopback, 16) == 0)
            owners.push_back(static_cast<std::uint32_t>(row.dwOwningPid));
    }
    // A process listening on both families can appear twice.
    return owners;
}

std::optional<std::uint32_t> tcpConnectionOwner(std::uint32_t localAddress, std::uint16_t localPort,
                                                std::uint32_t remoteAddress, std::uint16_t remotePort) {
    const auto buffer = tcpTable(AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS);
    if (!buffer) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer->data());
    // When both ends are on this machine, each has its own row with local and remote swapped. For
    // a client on port 50000 and a server on 8080, passing 50000 as local finds the client, 8080
    // the server.
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        // Ports sit in the low 16 bits, in network order.
        if (row.dwLocalAddr == localAddress && static_cast<u_short>(row.dwLocalPort) == localPort &&
            row.dwRemoteAddr == remoteAddress && static_cast<u_short>(row.dwRemotePort) == remotePort) {
            return static_cast<std::uint32_t>(row.dwOwningPid);
        }
    }
    return std::nullopt;
}

}  // namespace vantrel::native
