// The local upload server for editors and scripts: `POST /upload` on
// 127.0.0.1, in the protocol many editor plugins speak.
//
//   {"list": ["/abs/path", ...]}   (application/json)  uploads those files
//   an empty body                                      uploads the clipboard
//   multipart/form-data file fields (with the token)   uploads those files
//
// and answers, once the uploads have ended, {"success": true, "result":
// ["<link>", ...]} in the order asked, or {"success": false, "message": "..."}.
// Requests a web page could have sent are refused first (request_gate.hpp).
// The uploads themselves go through the pages' quick upload: each accepted
// request is handed on with `uploadAsked` and waits for `answer`.
#pragma once

#include <QAbstractHttpServer>
#include <QHttpServerResponder>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <expected>
#include <map>

namespace skiff::server {

// The messages of the server's own refusals, in the language of Settings.
struct ServerTexts {
    QString origin = QStringLiteral("Refused: requests from web pages are not accepted.");
    QString host = QStringLiteral("Refused: the Host must be 127.0.0.1 or localhost with the server's port.");
    QString token = QStringLiteral("Refused: form uploads need the token shown in Skiff's Settings.");
    QString notFound = QStringLiteral("Not found: uploads go to POST /upload.");
    QString badRequest = QStringLiteral("The request cannot be read: %1");
    QString noFiles = QStringLiteral("The request names no file to upload.");
    QString notAbsolute = QStringLiteral("Not an absolute path: %1");
    QString missing = QStringLiteral("No such file or folder: %1");
    QString unsupported = QStringLiteral("Send JSON {\"list\": [...]}, an empty body or multipart/form-data.");
    QString notSaved = QStringLiteral("The uploaded file could not be stored for upload: %1");
};

class UploadServer : public QAbstractHttpServer {
    Q_OBJECT

public:
    enum class State { Off, Listening, Taken, Failed };
    struct Status {
        State state = State::Off;
        QString error;  // why it could not listen
    };

    // Form uploads are stored under `workFolder` until their answer is sent.
    explicit UploadServer(const QString& workFolder, QObject* parent = nullptr);

    // Listens on 127.0.0.1:port while enabled; an unchanged setting leaves
    // the listener as it is. Requests already waiting still get their answer.
    Status configure(bool enabled, quint16 port, const QString& token, const ServerTexts& texts);

    // The reply to request `id` ({"success": ...}); nothing when its client has gone.
    void answer(int id, const QJsonObject& reply);

Q_SIGNALS:
    // work: {"from": "clipboard"} or {"from": "paths", "paths": [...]}
    void uploadAsked(int id, const QJsonObject& work);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Waiting {
        QHttpServerResponder responder;
        QPointer<QTcpSocket> socket;
        QString folder;  // stored form files, removed after the answer
    };

    // The work a request asks for, or the status and message to refuse it with.
    struct Refused {
        QHttpServerResponder::StatusCode status;
        QString message;
    };
    std::expected<QJsonObject, Refused> workOf(const QHttpServerRequest& request, int id, QString& folder) const;
    std::expected<QStringList, QString> storeForm(const QHttpServerRequest& request, const QString& folder) const;

    QString workFolder_;
    QPointer<QTcpServer> listener_;
    quint16 port_ = 0;
    QString token_;
    ServerTexts texts_;
    int lastId_ = 0;
    std::map<int, Waiting> waiting_;
};

}  // namespace skiff::server
