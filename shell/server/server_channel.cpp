/*
 * Connects the pages to the upload server in both directions. A call arrives as JSON text, run
 * carries it out and returns a value or an error message, and invoke passes that on as the reply.
 * The other way, each uploadAsked signal is published as an event with its id, which a later
 * answer call has to bring back. Between calls the channel remembers the token last written and
 * the last write error, so that an unchanged token is not written again.
 */
#include "server/server_channel.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include "bridge/bridge.hpp"
#include "extensions/call_reply.hpp"
#include "server/token_file.hpp"
#include "server/upload_server.hpp"

namespace skiff::server {
namespace {

QString stateName(UploadServer::State state) {
    switch (state) {
        case UploadServer::State::Off: return QStringLiteral("off");
        case UploadServer::State::Listening: return QStringLiteral("listening");
        case UploadServer::State::Taken: return QStringLiteral("taken");
        case UploadServer::State::Failed: return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

// The pages' texts where given, the English ones otherwise.
ServerTexts textsOf(const QJsonObject& given) {
    ServerTexts texts;
    // Missing, non-string and empty values leave the English default standing, so a partial set of
    // texts still gives a message for each answer.
    const auto take = [&given](const char* name, QString& text) {
        const QJsonValue value = given.value(QLatin1String(name));
        if (value.isString() && !value.toString().isEmpty()) text = value.toString();
    };
    take("origin", texts.origin);
    take("host", texts.host);
    take("token", texts.token);
    take("otherUser", texts.otherUser);
    take("notFound", texts.notFound);
    take("badRequest", texts.badRequest);
    take("headersTooLarge", texts.headersTooLarge);
    take("jsonTooLarge", texts.jsonTooLarge);
    take("formTooLarge", texts.formTooLarge);
    take("noFiles", texts.noFiles);
    take("notAbsolute", texts.notAbsolute);
    take("missing", texts.missing);
    take("unsupported", texts.unsupported);
    take("notSaved", texts.notSaved);
    return texts;
}

}  // namespace

ServerChannel::ServerChannel(shell::Bridge& bridge, const QString& workFolder, const QString& dataFolder, QObject* parent)
    : QObject(parent), bridge_(bridge), server_(new UploadServer(workFolder, this)), tokenFile_(tokenFilePath(dataFolder)) {
    // The id goes into a copy of the work, beside its "from" and "paths".
    connect(server_, &UploadServer::uploadAsked, this, [this](int id, const QJsonObject& work) {
        QJsonObject event = work;
        event.insert(QStringLiteral("id"), id);
        bridge_.publish("server-upload",
                        commands::Json::parse(QJsonDocument(event).toJson(QJsonDocument::Compact).toStdString()));
    });
}

void ServerChannel::invoke(int callId, const QString& operation, const QString& argsJson) {
    shell::replyLater(this, callId, run(operation, argsJson));
}

std::expected<QJsonValue, QString> ServerChannel::run(const QString& operation, const QString& argsJson) {
    // Text that is not a JSON object becomes an empty object here. For configure that means no
    // port, and so an error rather than a server on some default port.
    const QJsonObject args = QJsonDocument::fromJson(argsJson.toUtf8()).object();
    if (operation == QStringLiteral("configure")) {
        // -1 stands for a missing or non-integer port, so the range check below refuses both.
        const int port = args.value(QStringLiteral("port")).toInt(-1);
        if (port < 1 || port > 65535) return std::unexpected(QStringLiteral("the port must be 1–65535"));
        const int formLimit = args.value(QStringLiteral("formLimitMiB")).toInt(1024);
        if (formLimit < 1) return std::unexpected(QStringLiteral("the form limit must be at least 1 MiB"));
        const Access access{args.value(QStringLiteral("token")).toString(), args.value(QStringLiteral("sameUser")).toBool(false)};
        // Starts from the defaults on each configure; only the form limit comes from the pages.
        ServerLimits limits;
        // Widened to 64 bits before the shift: 1024 MiB gives 1073741824 bytes, and 2048 MiB would
        // already overflow a 32-bit int.
        limits.formBytes = qint64(formLimit) << 20;
        server_->setLimits(limits);
        const UploadServer::Status status = server_->configure(args.value(QStringLiteral("enabled")).toBool(), static_cast<quint16>(port),
                                                               access, textsOf(args.value(QStringLiteral("texts")).toObject()));
        // For the user's own scripts; a server without a token has none to give.
        if (!access.token.isEmpty() && access.token != writtenToken_) {
            // A failed write does not fail configure: the server's state is still reported, with
            // the error beside it. writtenToken_ stays as it was, so the next configure with this
            // token tries again.
            const auto written = writeTokenFile(tokenFile_, access.token);
            tokenFileError_ = written ? QString() : written.error();
            if (written) writtenToken_ = access.token;
        }
        return QJsonObject{{QStringLiteral("state"), stateName(status.state)},
                           {QStringLiteral("error"), status.error},
                           {QStringLiteral("tokenFile"), writtenToken_.isEmpty() ? QString() : tokenFile_},
                           {QStringLiteral("tokenFileError"), tokenFileError_}};
    }
    if (operation == QStringLiteral("answer")) {
        server_->answer(args.value(QStringLiteral("id")).toInt(), args.value(QStringLiteral("reply")).toObject());
        // The result is null whether or not the id was still waiting; the server ignores an id it
        // does not know.
        return QJsonValue(QJsonValue::Null);
    }
    return std::unexpected(QStringLiteral("unknown upload server operation: %1").arg(operation));
}

}  // namespace skiff::server
