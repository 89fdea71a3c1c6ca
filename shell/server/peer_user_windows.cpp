// The peer's connection in the system's TCP tables (GetExtendedTcpTable), its
// owning process, and that process's user compared with this one's.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <optional>
#include <vector>

#include "instance/process_user.hpp"
#include "server/peer_user.hpp"

#include <QtEndian>

namespace skiff::server {
namespace {

// The table of one address family's connections with their owning processes; empty when it cannot be read.
std::vector<unsigned char> connectionTable(ULONG family) {
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    DWORD status = ERROR_INSUFFICIENT_BUFFER;
    // A connection opened between the two calls can make the table grow: ask again.
    for (int attempt = 0; attempt < 5 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        status = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family,
                                     TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (status != NO_ERROR) return {};
    return buffer;
}

// The table keeps a port in network byte order in the low 16 bits; the high ones may be anything.
quint16 portOf(DWORD value) { return qFromBigEndian(static_cast<quint16>(value & 0xFFFF)); }

std::optional<DWORD> ownerV4(const TcpEnds& ends) {
    bool peerIsV4 = false;
    bool localIsV4 = false;
    const quint32 peer = ends.peer.toIPv4Address(&peerIsV4);
    const quint32 local = ends.local.toIPv4Address(&localIsV4);
    if (!peerIsV4 || !localIsV4) return std::nullopt;
    const std::vector<unsigned char> buffer = connectionTable(AF_INET);
    if (buffer.empty()) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        // The peer's row: its local end is the peer, its remote end is us (addresses in network byte order).
        if (portOf(row.dwLocalPort) == ends.peerPort && portOf(row.dwRemotePort) == ends.localPort &&
            row.dwLocalAddr == qToBigEndian(peer) && row.dwRemoteAddr == qToBigEndian(local))
            return row.dwOwningPid;
    }
    return std::nullopt;
}

// A program with a dual-stack socket is in the IPv6 table, with IPv4-mapped addresses.
std::optional<DWORD> ownerV6(const TcpEnds& ends) {
    const std::vector<unsigned char> buffer = connectionTable(AF_INET6);
    if (buffer.empty()) return std::nullopt;
    const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
        if (portOf(row.dwLocalPort) != ends.peerPort || portOf(row.dwRemotePort) != ends.localPort) continue;
        const QHostAddress rowLocal(row.ucLocalAddr);
        const QHostAddress rowRemote(row.ucRemoteAddr);
        if (rowLocal.isEqual(ends.peer, QHostAddress::ConvertV4MappedToIPv4) &&
            rowRemote.isEqual(ends.local, QHostAddress::ConvertV4MappedToIPv4))
            return row.dwOwningPid;
    }
    return std::nullopt;
}

}  // namespace

bool peerIsThisUser(const TcpEnds& ends) {
    std::optional<DWORD> pid = ownerV4(ends);
    if (!pid) pid = ownerV6(ends);
    // Pid 0 is the system's idle process: a connection no process holds any more.
    return pid && *pid != 0 && instance::processIsThisUser(*pid);
}

}  // namespace skiff::server
