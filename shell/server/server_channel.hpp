// The upload server on the web channel, as "uploadServer". The pages turn it
// on and off from Settings and do the uploads it is asked for:
//
//   configure {enabled, port, token, sameUser?, formLimitMiB?, texts{...ServerTexts}}
//                 -> {state: "off" | "listening" | "taken" | "failed", error,
//                     tokenFile, tokenFileError}
//   answer {id, reply: {success, result | message}}   the reply to request id
//
// sameUser (off when absent) takes token-less requests from the user's own
// programs; formLimitMiB (1024 when absent) bounds a form upload. The token is
// written to tokenFile (token_file.hpp) in the data folder for the user's own
// scripts; tokenFileError says why it could not be, empty when it was.
//
// Event "server-upload" {id, from: "clipboard"} or {id, from: "paths", paths}:
// a request waiting for its answer.
#pragma once

#include <QObject>
#include <QString>

#include <expected>

class QJsonValue;

namespace skiff::shell {
class Bridge;
}

namespace skiff::server {

class UploadServer;

class ServerChannel : public QObject {
    Q_OBJECT

public:
    ServerChannel(shell::Bridge& bridge, const QString& workFolder, const QString& dataFolder, QObject* parent = nullptr);

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);

private:
    std::expected<QJsonValue, QString> run(const QString& operation, const QString& argsJson);

    shell::Bridge& bridge_;
    UploadServer* server_;
    QString tokenFile_;
    QString writtenToken_;  // what the file holds, so that it is written only when the token changes
    QString tokenFileError_;
};

}  // namespace skiff::server
