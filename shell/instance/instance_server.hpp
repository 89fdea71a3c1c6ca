// The running Skiff's end of the single instance: listens on the instance's
// socket, where only this user may connect, reads one request from each later
// start, answers it and passes what was handed over on.
#pragma once

#include <QObject>
#include <QString>

#include "instance/hand_over.hpp"

class QLocalServer;
class QLocalSocket;

namespace skiff::instance {

class InstanceServer : public QObject {
    Q_OBJECT

public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on `name`, replacing a socket a crashed Skiff left there; the
    // caller holds the instance's lock, so no live Skiff owns that socket.
    bool listen(const QString& name);
    QString errorString() const;
    QString fullName() const;

Q_SIGNALS:
    // Emitted before the start that sent it hears that it was taken.
    void handedOver(const skiff::instance::HandOver& handOver);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* server_;
};

}  // namespace skiff::instance
