/*
 * Takes one request per local connection and answers it. accept() drops peers that run as another
 * user, then read() runs whenever data arrives until a whole line is there, decodes it, emits the
 * hand-over and replies. Sockets delete themselves once disconnected, so no list of connections is
 * kept.
 */
#include "instance/instance_server.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "instance/instance_platform.hpp"

namespace skiff::instance {
namespace {

// A start that connects and then says nothing is let go after this.
constexpr int kRequestTimeoutMs = 5000;

void answer(QLocalSocket* socket, const HandOverReply& reply) {
    socket->write(encodeReply(reply));
    socket->disconnectFromServer();  // after the reply is written
}

}  // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() { server_->close(); }

bool InstanceServer::listen(const QString& name) {
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

QString InstanceServer::errorString() const { return server_->errorString(); }

QString InstanceServer::fullName() const { return server_->fullServerName(); }

void InstanceServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Counts from the connection and is not restarted by arriving data, so a request that
        // trickles in is cut off too. With the socket as context, the timer lapses when the socket
        // is deleted.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Bytes that arrived before readyRead was connected might raise no further signal.
        read(socket);
    }
}

void InstanceServer::read(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes) answer(socket, {false, QStringLiteral("the request is too long")});
        return;
    }
    // One request per connection: whatever follows the first line is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    // A line beyond this limit comes back cut, without its newline, and is refused.
    QByteArray line = socket->readLine(kMaxMessageBytes + 2);
    if (!line.endsWith('\n')) return answer(socket, {false, QStringLiteral("the request is too long")});
    line.chop(1);
    const auto handOver = decodeHandOver(line);
    if (!handOver) return answer(socket, {false, handOver.error()});
    Q_EMIT handedOver(*handOver);
    answer(socket, {true, {}});
}

}  // namespace skiff::instance
