// The one object the pages talk to, published on the web channel as "skiff".
// Calls go to the engine's command registry; replies and events come back as
// signals carrying JSON text, delivered on the main thread in the order sent.
//
// Events reach the pages gathered, at most once a frame: a batch of 10,000
// items reports tens of thousands of times, and a message for each would keep
// the page so busy taking them in that it stops drawing.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/staged_arguments.hpp"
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

    // How long events wait to be sent together, and how many go in one message.
    static constexpr std::chrono::milliseconds kGatherInterval{16};
    static constexpr std::size_t kEventsPerMessage = 250;

    // Starts a command; the outcome arrives as replied(callId, ok, json).
    Q_INVOKABLE void invoke(int callId, const QString& command, const QString& argsJson);

    // Arguments too long for one message come as pieces of their JSON text,
    // then the call that takes them: each message stays small, so the window
    // keeps drawing while a batch of thousands of items is handed over.
    Q_INVOKABLE void stage(int callId, const QString& piece);
    Q_INVOKABLE void invokeStaged(int callId, const QString& command);

Q_SIGNALS:
    // json is the result value when ok, else the error text, both as JSON text.
    void replied(int callId, bool ok, const QString& json);
    // Each event, for listeners in the shell.
    void emitted(const QString& event, const QString& payloadJson);
    // The same events for the pages, several at once: a JSON array holding,
    // in the order published, each event's name followed by its payload.
    void emittedTogether(const QString& eventsJson);

private:
    struct Published {
        std::string name;
        std::string json;
        std::optional<UploadReport> report;
    };

    void deliver();
    void start(int callId, const QString& command, std::string argsJson);
    void reply(int callId, bool ok, QString json);

    commands::Registry* registry_ = nullptr;
    UploadWatch uploads_;
    StagedArguments staged_;

    std::mutex publishedMutex_;
    std::vector<Published> published_;  // guarded by publishedMutex_
    bool deliveryDue_ = false;          // guarded by publishedMutex_
};

}  // namespace skiff::shell
