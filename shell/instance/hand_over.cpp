/*
 * Turns requests and replies into single lines of JSON and back, without touching a socket. Both
 * encoders finish in line(), which stamps the version and closes the message; both decoders start
 * in objectOf(), which checks that version before they look at their own fields. Decoding stops at
 * the first problem and returns its wording, which InstanceServer sends back as the reason when a
 * request is refused.
 */
#include "instance/hand_over.hpp"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace skiff::instance {
namespace {

const QString kVersion = QStringLiteral("skiff");

// Compact JSON escapes line breaks inside strings, so even a file name that holds one leaves the
// closing newline as the only one in the message.
QByteArray line(QJsonObject object) {
    object.insert(kVersion, kHandOverVersion);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The message's object, once its version is known to be this one.
std::expected<QJsonObject, QString> objectOf(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Text that does not parse gives a null document, so malformed JSON ends here too.
    if (!document.isObject()) return std::unexpected(QStringLiteral("not a JSON object"));
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(kVersion);
    if (!version.isDouble()) return std::unexpected(QStringLiteral("no version"));
    // Compared as a double, so that 1.5 is refused rather than cut to 1.
    if (version.toDouble() != kHandOverVersion)
        return std::unexpected(QStringLiteral("version %1 is not understood").arg(version.toDouble()));
    return object;
}

}  // namespace

QByteArray encodeHandOver(const HandOver& handOver) {
    if (handOver.action == HandOver::Action::Show) return line({{QStringLiteral("action"), QStringLiteral("show")}});
    if (handOver.action == HandOver::Action::Capture) return line({{QStringLiteral("action"), QStringLiteral("capture")}});
    return line({{QStringLiteral("action"), QStringLiteral("upload")},
                 {QStringLiteral("paths"), QJsonArray::fromStringList(handOver.paths)}});
}

QByteArray encodeReply(const HandOverReply& reply) {
    QJsonObject object{{QStringLiteral("taken"), reply.taken}};
    if (!reply.taken) object.insert(QStringLiteral("reason"), reply.reason);
    return line(object);
}

std::expected<HandOver, QString> decodeHandOver(const QByteArray& text) {
    const auto object = objectOf(text);
    if (!object) return std::unexpected(object.error());
    // A missing or non-string action reads as an empty string and is refused as unknown.
    const QString action = object->value(QStringLiteral("action")).toString();
    if (action == QStringLiteral("show")) return HandOver{};
    if (action == QStringLiteral("capture")) return HandOver{.action = HandOver::Action::Capture, .paths = {}};
    if (action != QStringLiteral("upload")) return std::unexpected(QStringLiteral("unknown action \"%1\"").arg(action));
    HandOver handOver{.action = HandOver::Action::Upload, .paths = {}};
    const QJsonValue paths = object->value(QStringLiteral("paths"));
    // Anything but an array yields an empty list here and is refused after the loop. One bad entry
    // refuses the whole request: an absolute path followed by a relative one uploads nothing.
    for (const QJsonValue& path : paths.toArray()) {
        // The sender's working folder means nothing here.
        if (!path.isString() || !QDir::isAbsolutePath(path.toString()))
            return std::unexpected(QStringLiteral("\"paths\" must hold absolute file names"));
        handOver.paths.append(path.toString());
    }
    if (!paths.isArray() || handOver.paths.isEmpty())
        return std::unexpected(QStringLiteral("upload needs \"paths\", a list of file names"));
    return handOver;
}

std::expected<HandOverReply, QString> decodeReply(const QByteArray& text) {
    const auto object = objectOf(text);
    if (!object) return std::unexpected(object.error());
    const QJsonValue taken = object->value(QStringLiteral("taken"));
    // A missing flag is an error rather than a plain no, while a missing reason just reads as
    // empty.
    if (!taken.isBool()) return std::unexpected(QStringLiteral("no \"taken\""));
    return HandOverReply{taken.toBool(), object->value(QStringLiteral("reason")).toString()};
}

}  // namespace skiff::instance
