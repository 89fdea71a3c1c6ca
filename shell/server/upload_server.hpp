// The local upload server for editors and scripts: `POST /upload` on
// 127.0.0.1, in the protocol many editor plugins speak.
//
//   {"list": ["/abs/path", ...]}   (application/json)  uploads those files
//   an empty body                                      uploads the clipboard
//   multipart/form-data file fields                    uploads those files
//
// and answers, once the uploads have ended, {"success": true, "result":
// ["<link>", ...]} in the order asked, or {"success": false, "message": "..."}.
// Every request carries the token (request_gate.hpp); who may not send one
// is refused on the head alone, before any of the body is read. The server
// holds little: heads and bodies within ServerLimits, form files written to
// disk as they arrive, a few connections at once (http_connection.hpp).
// The uploads themselves go through the pages' quick upload: each accepted
// request is handed on with `uploadAsked` and waits for `answer`.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <expected>
#include <map>
#include <memory>

#include "server/form_store.hpp"
#include "server/http_connection.hpp"
#include "server/request_gate.hpp"
#include "server/server_texts.hpp"

namespace skiff::server {

struct ServerLimits {
    qint64 jsonBytes = 1 << 20;             // a JSON list (or any body that is not a form)
    qint64 formBytes = qint64(1024) << 20;  // a form upload, from Settings
    int connections = 32;                   // more at once: the oldest still without a head goes
    std::chrono::milliseconds patience{10'000};  // for a head to arrive, a body to move on
};

class UploadServer : public QObject {
    Q_OBJECT

public:
    enum class State { Off, Listening, Taken, Failed };
    struct Status {
        State state = State::Off;
        QString error;  // why it could not listen
    };

    // Form uploads are stored under `workFolder` until their answer is sent.
    explicit UploadServer(const QString& workFolder, QObject* parent = nullptr);
    ~UploadServer() override;

    // Listens on 127.0.0.1:port while enabled; an unchanged setting leaves
    // the listener as it is. Requests already waiting still get their answer.
    // The other settings apply to requests from now on.
    Status configure(bool enabled, quint16 port, const Access& access, const ServerTexts& texts);
    void setLimits(const ServerLimits& limits) { limits_ = limits; }

    // The reply to request `id` ({"success": ...}); nothing when its client has gone.
    void answer(int id, const QJsonObject& reply);

Q_SIGNALS:
    // work: {"from": "clipboard"} or {"from": "paths", "paths": [...]}
    void uploadAsked(int id, const QJsonObject& work);

private:
    // A body small enough to hold: JSON and the like.
    struct HeldBody final : BodySink {
        QByteArray bytes;
        std::expected<void, QString> take(QByteArrayView more) override {
            bytes.append(more);
            return {};
        }
    };
    // A request whose body is being read.
    struct Incoming {
        int id = 0;
        QByteArray type;  // its media type
        QString folder;   // form files, removed after the answer
        HeldBody held;
        std::unique_ptr<FormStore> form;
    };
    struct Waiting {
        QPointer<HttpConnection> connection;
        QString folder;
    };

    void accept(QTcpServer* listener);
    void judgeHead(HttpConnection* connection, const RequestHead& head);
    void handOn(HttpConnection* connection, bool blank);
    void refuseUnreadable(HttpConnection* connection, HttpConnection::Fault fault, const QString& detail);
    void forget(HttpConnection* connection);

    // The work a request asks for, or the status and message to refuse it with.
    struct Refused {
        int status;
        QString message;
    };
    std::expected<QJsonObject, Refused> workOf(Incoming& request, bool blank) const;

    QString workFolder_;
    QPointer<QTcpServer> listener_;
    quint16 port_ = 0;
    Access access_;
    ServerTexts texts_;
    ServerLimits limits_;
    int lastId_ = 0;
    QList<HttpConnection*> connections_;  // open ones, oldest first
    std::map<HttpConnection*, Incoming> incoming_;
    std::map<int, Waiting> waiting_;
};

}  // namespace skiff::server
