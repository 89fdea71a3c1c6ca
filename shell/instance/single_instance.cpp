#include "instance/single_instance.hpp"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <cstdio>

#include "instance/instance_platform.hpp"

namespace skiff::instance {
namespace {

constexpr int kConnectTimeoutMs = 1000;
// A running Skiff answers at once; one still starting answers when its window is up.
constexpr int kReplyTimeoutMs = 10'000;
// How long a start waits for a Skiff that holds the lock but does not listen yet.
constexpr int kStartingTimeoutMs = 5000;
constexpr int kRetryMs = 100;

// Sends the request on a connected socket and reads the answer.
Delivery deliver(QLocalSocket& socket, const HandOver& handOver) {
    allowRunningInstanceToRaise();
    socket.write(encodeHandOver(handOver));
    const QDeadlineTimer deadline(kReplyTimeoutMs);
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return {Delivery::Outcome::NoAnswer, {}};
        line += socket.readLine(kMaxMessageBytes);
        if (line.size() > kMaxMessageBytes || deadline.hasExpired()) return {Delivery::Outcome::NoAnswer, {}};
    }
    socket.disconnectFromServer();
    line.chop(1);
    const auto reply = decodeReply(line);
    if (!reply) return {Delivery::Outcome::Refused, reply.error()};
    if (!reply->taken) return {Delivery::Outcome::Refused, reply->reason};
    return {Delivery::Outcome::Taken, {}};
}

// Whether a Skiff listens on `name`: connected, or why not.
bool connectTo(QLocalSocket& socket, const QString& name) {
    socket.connectToServer(name);
    return socket.waitForConnected(kConnectTimeoutMs);
}

}  // namespace

RunningInstance::RunningInstance(std::unique_ptr<QLockFile> lock, std::unique_ptr<InstanceServer> server)
    : lock_(std::move(lock)), server_(std::move(server)) {}

RunningInstance::~RunningInstance() {
    server_.reset();
    lock_.reset();
}

QString instanceKey(const QString& dataFolder) {
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    return QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

Delivery handOver(const QString& dataFolder, const HandOver& handOver) {
    QLocalSocket socket;
    if (!connectTo(socket, socketName(instanceKey(dataFolder)))) return {Delivery::Outcome::NotRunning, {}};
    return deliver(socket, handOver);
}

std::variant<std::unique_ptr<RunningInstance>, Delivery> runOrHandOver(const QString& dataFolder,
                                                                        const HandOver& handOver) {
    const QString key = instanceKey(dataFolder);
    const QString name = socketName(key);
    auto lock = std::make_unique<QLockFile>(lockPath(key));
    // Held for as long as Skiff runs: only a dead owner makes it stale, never its age.
    lock->setStaleLockTime(0);
    const QDeadlineTimer deadline(kStartingTimeoutMs);
    for (;;) {
        QLocalSocket socket;
        if (connectTo(socket, name)) return deliver(socket, handOver);
        if (lock->tryLock(0)) {
            auto server = std::make_unique<InstanceServer>();
            if (server->listen(name)) return std::make_unique<RunningInstance>(std::move(lock), std::move(server));
            std::fprintf(stderr, "skiff: later starts cannot reach this one: %s\n", qUtf8Printable(server->errorString()));
            lock->unlock();
            return std::make_unique<RunningInstance>(nullptr, nullptr);
        }
        if (lock->error() != QLockFile::LockFailedError) {
            // No lock can be made here (the folder is not writable): no single instance either.
            std::fprintf(stderr, "skiff: the instance lock %s cannot be made\n", qUtf8Printable(lockPath(key)));
            return std::make_unique<RunningInstance>(nullptr, nullptr);
        }
        if (deadline.hasExpired()) return Delivery{Delivery::Outcome::NoAnswer, {}};
        QThread::msleep(kRetryMs);
    }
}

}  // namespace skiff::instance
