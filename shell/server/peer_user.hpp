// Who runs the program at the other end of a TCP connection on loopback: the
// operating system's table of connections names the owner of the peer's
// socket (Linux: /proc/net/tcp and tcp6; Windows: the owning process's user).
#pragma once

#include <QHostAddress>

namespace skiff::server {

// One connection as this process sees it.
struct TcpEnds {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress peer;
    quint16 peerPort = 0;
};

// True only when the peer's socket is found and belongs to the user this
// process runs as; a peer that cannot be told is not this user.
bool peerIsThisUser(const TcpEnds& ends);

}  // namespace skiff::server
