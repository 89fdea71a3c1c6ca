#include "server/peer_user.hpp"

#include <QtEndian>

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace skiff::server {
namespace {

struct End {
    QHostAddress address;
    quint16 port = 0;
};

template <typename Number>
std::optional<Number> hexNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "0100007F:8EA5": the address as the kernel prints it (each 32-bit word in
// this machine's byte order), then the port.
std::optional<End> endOf(std::string_view field) {
    const std::size_t colon = field.find(':');
    if (colon != 8 && colon != 32) return std::nullopt;
    std::array<quint8, 16> bytes{};
    for (std::size_t word = 0; word < colon / 8; ++word) {
        const std::optional<quint32> value = hexNumber<quint32>(field.substr(word * 8, 8));
        if (!value) return std::nullopt;
        std::memcpy(bytes.data() + word * 4, &*value, 4);
    }
    const std::optional<quint16> port = hexNumber<quint16>(field.substr(colon + 1));
    if (!port) return std::nullopt;
    if (colon == 8) return End{QHostAddress(qFromBigEndian<quint32>(bytes.data())), *port};
    return End{QHostAddress(bytes.data()), *port};
}

bool same(const std::optional<End>& end, const QHostAddress& address, quint16 port) {
    return end && end->port == port && end->address.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
}

// The uid owning the socket whose local end is the peer and whose remote end
// is ours. A socket no process holds any more (inode 0, as in TIME_WAIT) says
// uid 0 whoever had it: it is not taken.
std::optional<uid_t> ownerIn(const char* table, const TcpEnds& ends) {
    std::ifstream file(table);
    std::string line;
    std::getline(file, line);  // the column names
    while (std::getline(file, line)) {
        std::istringstream columns(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(columns >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) continue;
        if (!same(endOf(local), ends.peer, ends.peerPort) || !same(endOf(remote), ends.local, ends.localPort)) continue;
        uid_t owner{};
        const auto [end, error] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
        if (inode == "0" || error != std::errc() || end != uid.data() + uid.size()) return std::nullopt;
        return owner;
    }
    return std::nullopt;
}

}  // namespace

bool peerIsThisUser(const TcpEnds& ends) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const std::optional<uid_t> owner = ownerIn(table, ends)) return *owner == ::geteuid();
    return false;
}

}  // namespace skiff::server
