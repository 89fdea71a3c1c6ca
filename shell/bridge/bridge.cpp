#include "bridge/bridge.hpp"

#include "contract/encode.hpp"

namespace skiff::shell {

Bridge::Bridge(QObject* parent) : QObject(parent) {}

void Bridge::publish(std::string_view event, const commands::Json& payload) noexcept {
    try {
        QString name = QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size()));
        QString json = QString::fromStdString(contract::dump(payload));
        std::optional<UploadReport> report;
        if (event == contract::kUploadProgressEvent) report = UploadWatch::reportOf(payload);
        // Posted events to one receiver keep their order, so one sender's events stay in sequence.
        QMetaObject::invokeMethod(
            this,
            [this, name = std::move(name), json = std::move(json), report = std::move(report)] {
                if (report) uploads_.observe(*report, json);
                Q_EMIT emitted(name, json);
            },
            Qt::QueuedConnection);
    } catch (...) {
        // Emission failures are ignored by every caller.
    }
}

void Bridge::invoke(int callId, const QString& command, const QString& argsJson) {
    const QByteArray name = command.toUtf8();
    const bool started =
        registry_ &&
        registry_->call(std::string_view(name.data(), name.size()), argsJson.toStdString(),
                        [this, callId](commands::Registry::Outcome outcome) {
                            const bool ok = outcome.has_value();
                            const std::string json = ok ? *outcome : contract::dump(contract::Json(outcome.error()));
                            reply(callId, ok, QString::fromStdString(json));
                        });
    if (!started) {
        reply(callId, false,
              QString::fromStdString(contract::dump(contract::Json("command " + name.toStdString() + " not found"))));
    }
}

void Bridge::reply(int callId, bool ok, QString json) {
    QMetaObject::invokeMethod(
        this, [this, callId, ok, json = std::move(json)] { Q_EMIT replied(callId, ok, json); }, Qt::QueuedConnection);
}

}  // namespace skiff::shell
