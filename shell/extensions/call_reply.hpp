// Replies of the shell extensions on the web channel: the value as JSON text,
// sent through the object's `replied` signal after the call has returned.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaObject>
#include <QString>

#include <expected>

namespace skiff::shell {

// QJsonDocument holds only arrays and objects, so the value goes in one and is cut out again.
inline QString jsonText(const QJsonValue& value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Queued to the object's thread, so replies come after the call returns,
// in the order they were sent. Safe to call from a worker thread. The error is
// a text, or a JSON value for errors the page tells apart.
template <typename Extension, typename Error>
void replyLater(Extension* extension, int callId, const std::expected<QJsonValue, Error>& out) {
    const bool ok = out.has_value();
    QString json = jsonText(ok ? *out : QJsonValue(out.error()));
    QMetaObject::invokeMethod(
        extension, [extension, callId, ok, json = std::move(json)] { Q_EMIT extension->replied(callId, ok, json); },
        Qt::QueuedConnection);
}

}  // namespace skiff::shell
