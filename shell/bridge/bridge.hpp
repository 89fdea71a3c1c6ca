// The one object the pages talk to, published on the web channel as "skiff".
// Calls go to the engine's command registry; replies and events come back as
// signals carrying JSON text, delivered on the main thread in the order sent.
#pragma once

#include <QObject>
#include <QString>

#include "bridge/upload_watch.hpp"
#include "commands/registry.hpp"

namespace skiff::shell {

class Bridge : public QObject, public commands::EventSink {
    Q_OBJECT

public:
    explicit Bridge(QObject* parent = nullptr);

    void setRegistry(commands::Registry* registry) { registry_ = registry; }
    commands::Registry* registry() const { return registry_; }

    // The uploads as the reports sent to the pages so far tell them.
    UploadWatch& uploads() { return uploads_; }

    // Thread-safe: queues the event for every page.
    void publish(std::string_view event, const commands::Json& payload) noexcept override;

    // Starts a command; the outcome arrives as replied(callId, ok, json).
    Q_INVOKABLE void invoke(int callId, const QString& command, const QString& argsJson);

Q_SIGNALS:
    // json is the result value when ok, else the error text, both as JSON text.
    void replied(int callId, bool ok, const QString& json);
    void emitted(const QString& event, const QString& payloadJson);

private:
    void reply(int callId, bool ok, QString json);

    commands::Registry* registry_ = nullptr;
    UploadWatch uploads_;
};

}  // namespace skiff::shell
