#include "native/socket_owner.h"

// winsock2 before windows.h, and iphlpapi after both; the blank lines keep the order when sorted.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <vector>

namespace vantrel::native {

std::optional<std::uint32_t> tcpConnectionOwner(std::uint32_t localAddress, std::uint16_t localPort,
                                                std::uint32_t remoteAddress, std::uint16_t remotePort) {
    // The table grows between the size query and the read when connections open meanwhile.
    std::vector<unsigned char> buffer(16 * 1024);
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        ULONG size = static_cast<ULONG>(buffer.size());
        result =
            ::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (result == ERROR_INSUFFICIENT_BUFFER) buffer.resize(size + 4096);
    }
    if (result != NO_ERROR) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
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
