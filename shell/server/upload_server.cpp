/*
 * Runs the HTTP side of local uploads and leaves the uploading to whoever listens to uploadAsked.
 * A request passes the gate, is turned into a work object, and is parked in waiting_ with its
 * responder under a new id; answer() later finds it by that id, replies and removes its stored
 * files. Token, texts and port come from the last configure() and are read at each request, so
 * changes apply to the next one.
 */
#include "server/upload_server.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include "server/form_data.hpp"
#include "server/request_gate.hpp"

namespace skiff::server {
namespace {

using Code = QHttpServerResponder::StatusCode;

void reply(QHttpServerResponder& responder, const QJsonObject& body, Code status = Code::Ok) {
    responder.write(QJsonDocument(body), status);
}

QJsonObject failure(const QString& message) {
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), message}};
}

// The client's file name as one safe segment of a path of ours.
QString safeName(const QString& sent) {
    // Backslashes become slashes first so that a Windows path is cut on any platform:
    // "C:\pics\a.png" gives "a.png". A name ending in a slash leaves nothing and becomes "upload"
    // below.
    QString name = QFileInfo(QString(sent).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    name.remove(QLatin1Char('\0'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return QStringLiteral("upload");
    return name;
}

}  // namespace

UploadServer::UploadServer(const QString& workFolder, QObject* parent)
    : QAbstractHttpServer(parent), workFolder_(workFolder) {}

UploadServer::Status UploadServer::configure(bool enabled, quint16 port, const QString& token, const ServerTexts& texts) {
    // Stored before the early return below, so a new token or text takes effect even when the
    // listener stays.
    token_ = token;
    texts_ = texts;
    if (listener_ && listener_->isListening() && enabled && port == port_) return {State::Listening, {}};
    if (listener_) {
        // Closed at once, because the port must be free before the new listener tries it; the
        // object itself is deleted later, from the event loop.
        listener_->close();
        listener_->deleteLater();
    }
    port_ = port;
    if (!enabled) return {State::Off, {}};
    auto* listener = new QTcpServer(this);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        const bool taken = listener->serverError() == QAbstractSocket::AddressInUseError;
        // The error text is copied out before the listener that holds it is deleted.
        const Status status{taken ? State::Taken : State::Failed, listener->errorString()};
        delete listener;
        return status;
    }
    // Only a socket that already listens is handed to the HTTP server; until then this function
    // owns it and deletes it on failure.
    bind(listener);
    listener_ = listener;
    return {State::Listening, {}};
}

bool UploadServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    switch (refusalOf({request.headers(), request.query()}, port_, token_)) {
        case Refusal::Origin: return reply(responder, failure(texts_.origin), Code::Forbidden), true;
        case Refusal::Host: return reply(responder, failure(texts_.host), Code::Forbidden), true;
        case Refusal::Token: return reply(responder, failure(texts_.token), Code::Forbidden), true;
        case Refusal::None: break;
    }
    // Ids count up from 1 and are used up by refused uploads too, so no two requests of one server
    // object share a form folder.
    const int id = ++lastId_;
    QString folder;
    auto work = workOf(request, id, folder);
    if (!work) {
        // workOf sets the folder before it stores anything, so files written ahead of a failure
        // are removed here.
        if (!folder.isEmpty()) QDir(folder).removeRecursively();
        reply(responder, failure(work.error().message), work.error().status);
        return true;
    }
    // The request must be in waiting_ before the signal goes out: a directly connected slot may
    // call answer() before emit returns. The responder can only be moved, so from here on the map
    // owns it.
    waiting_.emplace(id, Waiting{std::move(responder), socket, folder});
    Q_EMIT uploadAsked(id, *work);
    return true;
}

void UploadServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    reply(responder, failure(texts_.notFound), Code::NotFound);
}

std::expected<QJsonObject, UploadServer::Refused> UploadServer::workOf(const QHttpServerRequest& request, int id,
                                                                      QString& folder) const {
    if (request.url().path() != QStringLiteral("/upload")) return std::unexpected(Refused{Code::NotFound, texts_.notFound});
    if (request.method() != QHttpServerRequest::Method::Post)
        return std::unexpected(Refused{Code::MethodNotAllowed, texts_.notFound});
    // Only the headers matter for this lookup, hence the empty query.
    const QByteArray type = mediaType(headerValue({request.headers(), {}}, "content-type"));
    const QByteArray body = request.body();
    const QJsonObject clipboard{{QStringLiteral("from"), QStringLiteral("clipboard")}};
    const auto paths = [](const QStringList& list) {
        return QJsonObject{{QStringLiteral("from"), QStringLiteral("paths")},
                           {QStringLiteral("paths"), QJsonArray::fromStringList(list)}};
    };
    // Tested ahead of the content type, so an empty or blank body means the clipboard whatever
    // type is declared.
    if (body.trimmed().isEmpty()) return clipboard;
    if (type == "multipart/form-data") {
        // Set through the out parameter before storing, so that the caller can clean up whether
        // storeForm succeeds or not.
        folder = QDir(workFolder_).filePath(QStringLiteral("server/%1").arg(id));
        auto stored = storeForm(request, folder);
        if (!stored) return std::unexpected(Refused{Code::BadRequest, stored.error()});
        return paths(*stored);
    }
    // JSON, also from a client that says text/plain (with the token) or nothing.
    if (type != "application/json" && type != "text/plain" && !type.isEmpty())
        return std::unexpected(Refused{Code::UnsupportedMediaType, texts_.unsupported});
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // A null document means the text did not parse and the parser's message applies; an array
    // parses but is still refused.
    if (!document.isObject()) {
        const QString why = document.isNull() ? error.errorString() : QStringLiteral("not a JSON object");
        return std::unexpected(Refused{Code::BadRequest, texts_.badRequest.arg(why)});
    }
    // An object without "list" means the clipboard, while an empty list, or one that is not an
    // array, ends in the noFiles refusal below.
    if (!document.object().contains(QStringLiteral("list"))) return clipboard;
    QStringList list;
    for (const QJsonValue& path : document.object().value(QStringLiteral("list")).toArray()) {
        // One bad entry refuses the whole request, so no part of a list is uploaded alone.
        if (!path.isString() || !QDir::isAbsolutePath(path.toString()))
            return std::unexpected(Refused{Code::BadRequest, texts_.notAbsolute.arg(path.toVariant().toString())});
        // Each named file is there, so that the links answer the list one for one.
        if (!QFileInfo::exists(path.toString()))
            return std::unexpected(Refused{Code::BadRequest, texts_.missing.arg(path.toString())});
        list.append(QDir::cleanPath(path.toString()));
    }
    if (list.isEmpty()) return std::unexpected(Refused{Code::BadRequest, texts_.noFiles});
    return paths(list);
}

std::expected<QStringList, QString> UploadServer::storeForm(const QHttpServerRequest& request, const QString& folder) const {
    const QByteArray contentType = headerValue({request.headers(), {}}, "content-type");
    auto files = formFiles(request.body(), formBoundary(contentType));
    if (!files) return std::unexpected(texts_.badRequest.arg(files.error()));
    if (files->isEmpty()) return std::unexpected(texts_.noFiles);
    QStringList paths;
    for (qsizetype i = 0; i < files->size(); ++i) {
        // One folder per file, so that two files of the same name keep their names.
        const QString dir = QDir(folder).filePath(QString::number(i));
        // For request 7, a first file sent as "a.png" is stored as server/7/0/a.png under the work
        // folder, and a second of that name as server/7/1/a.png.
        const QString path = QDir(dir).filePath(safeName(files->at(i).fileName));
        QSaveFile file(path);
        // The order matters: the folder must exist before open, and commit moves the finished file
        // to its final name, so a short write leaves no partial file there.
        if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) || file.write(files->at(i).data) != files->at(i).data.size() ||
            !file.commit())
            return std::unexpected(texts_.notSaved.arg(file.errorString()));
        paths.append(path);
    }
    return paths;
}

void UploadServer::answer(int id, const QJsonObject& reply) {
    const auto found = waiting_.find(id);
    // An unknown id is ignored, which also makes a second answer to the same request harmless.
    if (found == waiting_.end()) return;
    Waiting& waiting = found->second;
    // The QPointer turns null once the socket is destroyed; the reply is then skipped, but the
    // folder and the entry are still removed. The namespace is spelled out because the parameter
    // hides the function's name.
    if (waiting.socket) server::reply(waiting.responder, reply);
    if (!waiting.folder.isEmpty()) QDir(waiting.folder).removeRecursively();
    waiting_.erase(found);
}

}  // namespace skiff::server
