/*
 * Runs the loopback listener and carries each request from its head to its answer. judgeHead
 * refuses a request or gives its connection a sink for the body; handOn turns the finished body
 * into work and emits uploadAsked, and answer later sends the reply that comes back for that id. A
 * request is held in incoming_ by connection while its body arrives, then in waiting_ by id.
 * Whichever map holds it also carries the duty to remove its folder.
 */
#include "server/upload_server.hpp"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

#include <algorithm>

#include "server/peer_user.hpp"

namespace skiff::server {
namespace {

QJsonObject failure(const QString& message) {
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

const QJsonObject& clipboardWork() {
    static const QJsonObject work{{QStringLiteral("from"), QStringLiteral("clipboard")}};
    return work;
}

QJsonObject pathsWork(const QStringList& paths) {
    return {{QStringLiteral("from"), QStringLiteral("paths")}, {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
}

// JSON requests have no folder. The check matters because QDir takes an empty path as the current
// directory, which would then be removed with all its content.
void removeFolder(const QString& folder) {
    if (!folder.isEmpty()) QDir(folder).removeRecursively();
}

bool fromThisUser(const QTcpSocket& socket) {
    return peerIsThisUser({socket.localAddress(), socket.localPort(), socket.peerAddress(), socket.peerPort()});
}

}  // namespace

UploadServer::UploadServer(const QString& workFolder, QObject* parent) : QObject(parent), workFolder_(workFolder) {}

// Requests still arriving or still waiting for an answer have folders on disk that nothing else
// would remove after this.
UploadServer::~UploadServer() {
    for (const auto& [connection, request] : incoming_) removeFolder(request.folder);
    for (const auto& [id, waiting] : waiting_) removeFolder(waiting.folder);
}

UploadServer::Status UploadServer::configure(bool enabled, quint16 port, const Access& access, const ServerTexts& texts) {
    // Set before anything can return, so a new token or new texts apply from the next head judged,
    // even when the listener is kept.
    access_ = access;
    texts_ = texts;
    // The same port while already listening keeps the listener: changing only the token or the
    // texts does not interrupt the service.
    if (listener_ && listener_->isListening() && enabled && port == port_) return {State::Listening, {}};
    if (listener_) {
        listener_->close();
        listener_->deleteLater();
    }
    port_ = port;
    if (!enabled) return {State::Off, {}};
    auto* listener = new QTcpServer(this);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        // A port held by another program is told apart from other failures, so that the pages can
        // say so.
        const bool taken = listener->serverError() == QAbstractSocket::AddressInUseError;
        const Status status{taken ? State::Taken : State::Failed, listener->errorString()};
        delete listener;
        return status;
    }
    connect(listener, &QTcpServer::newConnection, this, [this, listener] { accept(listener); });
    listener_ = listener;
    return {State::Listening, {}};
}

void UploadServer::accept(QTcpServer* listener) {
    // One newConnection signal may stand for several pending connections, so they are taken until
    // none is left.
    while (QTcpSocket* socket = listener->nextPendingConnection()) {
        if (connections_.size() >= limits_.connections) {
            // The one that has waited longest for its head makes room; with none, the newcomer goes.
            const auto idle = std::find_if(connections_.cbegin(), connections_.cend(), [](const HttpConnection* open) {
                return open->awaitingHead();
            });
            if (idle == connections_.cend()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            (*idle)->drop();
        }
        auto* connection = new HttpConnection(socket, limits_.patience, this);
        // Appended in order of arrival, which is why the search above finds the oldest waiting
        // connection first.
        connections_.append(connection);
        connect(connection, &HttpConnection::headReceived, this,
                [this, connection](const RequestHead& head) { judgeHead(connection, head); });
        connect(connection, &HttpConnection::bodyReceived, this, [this, connection](bool blank) { handOn(connection, blank); });
        connect(connection, &HttpConnection::failed, this, [this, connection](HttpConnection::Fault fault, const QString& detail) {
            refuseUnreadable(connection, fault, detail);
        });
        connect(connection, &HttpConnection::finished, this, [this, connection] { forget(connection); });
    }
}

// Each path ends in reply or takeBody before returning, as HttpConnection asks of its handlers.
void UploadServer::judgeHead(HttpConnection* connection, const RequestHead& head) {
    const GateRequest gate{head.headers, head.query};
    const QTcpSocket& socket = *connection->socket();
    // The user lookup is passed as a function because it reads the system's connection table;
    // refusalOf calls it only when the answer depends on it.
    switch (refusalOf(gate, port_, access_, [&socket] { return fromThisUser(socket); })) {
        case Refusal::Origin: return connection->reply(403, failure(texts_.origin));
        case Refusal::Host: return connection->reply(403, failure(texts_.host));
        case Refusal::Token: return connection->reply(403, failure(texts_.token));
        case Refusal::OtherUser: return connection->reply(403, failure(texts_.otherUser));
        case Refusal::None: break;
    }
    if (head.path != QStringLiteral("/upload")) return connection->reply(404, failure(texts_.notFound));
    if (head.method != "POST") return connection->reply(405, failure(texts_.notFound));
    const QByteArray contentType = headerValue(gate, "content-type");
    const bool form = mediaType(contentType) == "multipart/form-data";
    // A chunked body states no length and passes the check below; the same limit, given to
    // takeBody, then stops it while it arrives.
    const qint64 limit = form ? limits_.formBytes : limits_.jsonBytes;
    // Too large by its own word: refused before a byte of it is read.
    if (head.contentLength && *head.contentLength > static_cast<quint64>(limit))
        return connection->reply(413, failure(form ? texts_.formTooLarge.arg(limits_.formBytes >> 20) : texts_.jsonTooLarge));
    // Made only once the request is accepted, so a refusal above leaves nothing to clean up. The
    // connection gets a pointer into this entry as its sink, so the entry must stay in the map
    // while the body is arriving.
    Incoming& request = incoming_[connection];
    request.id = ++lastId_;
    request.type = mediaType(contentType);
    if (!form) return connection->takeBody(limit, &request.held);
    // Each form has a folder of its own, such as server/7 for request 7, so it can be removed
    // whole without touching another request's files.
    request.folder = QDir(workFolder_).filePath(QStringLiteral("server/%1").arg(request.id));
    request.form = std::make_unique<FormStore>(request.folder, contentType, texts_);
    connection->takeBody(limit, request.form.get());
}

void UploadServer::handOn(HttpConnection* connection, bool blank) {
    const auto found = incoming_.find(connection);
    if (found == incoming_.end()) return connection->drop();
    // Taken out of incoming_ first: from here this function owns the folder, and forget finds no
    // entry to remove it through when the connection finishes.
    Incoming request = std::move(found->second);
    incoming_.erase(found);
    auto work = workOf(request, blank);
    // The form is released before its folder may be removed, since an open file can keep the
    // folder on some systems.
    request.form.reset();
    if (!work) {
        removeFolder(request.folder);
        return connection->reply(work.error().status, failure(work.error().message));
    }
    // Entered before the signal, because a handler may call answer directly and the id must be
    // found by then.
    waiting_.emplace(request.id, Waiting{connection, request.folder});
    Q_EMIT uploadAsked(request.id, *work);
}

std::expected<QJsonObject, UploadServer::Refused> UploadServer::workOf(Incoming& request, bool blank) const {
    // Comes before the type is looked at, so an empty body means the clipboard whatever content
    // type was sent.
    if (blank) return clipboardWork();
    if (request.form) {
        auto stored = request.form->finish();
        if (!stored) return std::unexpected(Refused{400, stored.error()});
        return pathsWork(*stored);
    }
    // JSON, also from a client that says text/plain (with the token) or nothing.
    const QByteArray& type = request.type;
    if (type != "application/json" && type != "text/plain" && !type.isEmpty()) return std::unexpected(Refused{415, texts_.unsupported});
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.held.bytes, &error);
    if (!document.isObject()) {
        // A null document means the text did not parse, and the parser says why. Text such as [1]
        // parses but is no object, so it needs a reason of its own.
        const QString why = document.isNull() ? error.errorString() : QStringLiteral("not a JSON object");
        return std::unexpected(Refused{400, texts_.badRequest.arg(why)});
    }
    // Without "list" the clipboard is meant, so {} uploads it. {"list": []} is refused below as
    // naming no file, and so is a "list" that is not an array.
    if (!document.object().contains(QStringLiteral("list"))) return clipboardWork();
    QStringList list;
    for (const QJsonValue& path : document.object().value(QStringLiteral("list")).toArray()) {
        // One bad entry refuses the whole request; nothing is uploaded from a list that is only
        // partly usable.
        if (!path.isString() || !QDir::isAbsolutePath(path.toString()))
            return std::unexpected(Refused{400, texts_.notAbsolute.arg(path.toVariant().toString())});
        // Each named file is there, so that the links answer the list one for one.
        if (!QFileInfo::exists(path.toString())) return std::unexpected(Refused{400, texts_.missing.arg(path.toString())});
        list.append(QDir::cleanPath(path.toString()));
    }
    if (list.isEmpty()) return std::unexpected(Refused{400, texts_.noFiles});
    return pathsWork(list);
}

void UploadServer::refuseUnreadable(HttpConnection* connection, HttpConnection::Fault fault, const QString& detail) {
    const auto found = incoming_.find(connection);
    // Read before the entry is erased: it decides which limit the 413 message names.
    const bool form = found != incoming_.end() && found->second.form;
    if (found != incoming_.end()) {
        // Its file closed first: an open file keeps its folder on some systems.
        const QString folder = found->second.folder;
        incoming_.erase(found);
        removeFolder(folder);
    }
    switch (fault) {
        case HttpConnection::Fault::HeadTooLarge: return connection->reply(431, failure(texts_.headersTooLarge));
        case HttpConnection::Fault::BodyTooLarge:
            // The limit is kept in bytes and shown in MiB: 1073741824 >> 20 gives 1024.
            return connection->reply(413, failure(form ? texts_.formTooLarge.arg(limits_.formBytes >> 20) : texts_.jsonTooLarge));
        case HttpConnection::Fault::Malformed: return connection->reply(400, failure(texts_.badRequest.arg(detail)));
        // The sink's error is already a whole message, so it is sent as it is, while a parser's
        // detail is set into badRequest.
        case HttpConnection::Fault::BodyRefused: return connection->reply(400, failure(detail));
    }
}

// Cleans up only a request whose body was still arriving. One already in waiting_ keeps its folder
// until answer, since the pages may still be uploading from it.
void UploadServer::forget(HttpConnection* connection) {
    connections_.removeOne(connection);
    const auto found = incoming_.find(connection);
    if (found == incoming_.end()) return;
    const QString folder = found->second.folder;
    incoming_.erase(found);
    removeFolder(folder);
}

void UploadServer::answer(int id, const QJsonObject& reply) {
    const auto found = waiting_.find(id);
    // An unknown id is ignored, so a second answer to the same request does nothing.
    if (found == waiting_.end()) return;
    // The status is 200 even when the reply says success: false; the client has to read the body.
    // Without a connection only the cleanup is left to do.
    if (found->second.connection) found->second.connection->reply(200, reply);
    removeFolder(found->second.folder);
    waiting_.erase(found);
}

}  // namespace skiff::server
