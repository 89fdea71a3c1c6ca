/*
 * Carries commands from the pages to the registry, and replies and events back as signals. publish
 * puts an event in a locked list and, unless a delivery is already due, has the main thread start
 * a timer; deliver then takes a batch, updates the upload watch and emits. Commands, whole or
 * staged, meet in start, whose outcome comes back through reply. staged_ and uploads_ have no
 * lock, so the calls that use them belong on the main thread.
 */
#include "bridge/bridge.hpp"

#include "contract/encode.hpp"

#include <QTimer>

#include <algorithm>
#include <iterator>

namespace skiff::shell {

Bridge::Bridge(QObject* parent) : QObject(parent) {}

void Bridge::publish(std::string_view event, const commands::Json& payload) noexcept {
    try {
        Published item{std::string(event), contract::dump(payload), std::nullopt};
        // Read from the payload while it is still parsed, so deliver need not parse the text
        // again.
        if (event == contract::kUploadProgressEvent) item.report = UploadWatch::reportOf(payload);
        std::lock_guard lock(publishedMutex_);
        published_.push_back(std::move(item));
        // A delivery already due will take this event as well, so a burst sets one timer, not one
        // per event.
        if (deliveryDue_) return;
        deliveryDue_ = true;
        // Timers belong to the main thread: the delivery is set from there.
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(kGatherInterval, this, &Bridge::deliver); }, Qt::QueuedConnection);
    } catch (...) {
        // Emission failures are ignored by every caller.
    }
}

void Bridge::deliver() {
    std::vector<Published> batch;
    {
        // The lock covers only the taking of the batch. Were it held while the signals are
        // emitted, a directly connected listener that publishes would deadlock.
        std::lock_guard lock(publishedMutex_);
        // With 600 events waiting and none added, three messages carry 250, 250 and 100;
        // deliveryDue_ stays true until the last, so publish sets no timer in between.
        const std::size_t count = std::min(published_.size(), kEventsPerMessage);
        batch.assign(std::make_move_iterator(published_.begin()),
                     std::make_move_iterator(published_.begin() + static_cast<std::ptrdiff_t>(count)));
        published_.erase(published_.begin(), published_.begin() + static_cast<std::ptrdiff_t>(count));
        deliveryDue_ = !published_.empty();
        // What a full message left behind goes at the next turn of the loop.
        if (deliveryDue_) QMetaObject::invokeMethod(this, &Bridge::deliver, Qt::QueuedConnection);
    }
    std::string together = "[";
    for (const Published& item : batch) {
        // A length above 1 means that something follows the bracket. Two events give name,
        // payload, name, payload in one flat array.
        if (together.size() > 1) together += ',';
        together += contract::dump(commands::Json(item.name));
        together += ',';
        together += item.json;
    }
    together += ']';
    for (const Published& item : batch) {
        const QString json = QString::fromStdString(item.json);
        // The watch has taken each report in by the time it is emitted.
        if (item.report) uploads_.observe(*item.report, json);
        Q_EMIT emitted(QString::fromStdString(item.name), json);
    }
    Q_EMIT emittedTogether(QString::fromStdString(together));
}

void Bridge::invoke(int callId, const QString& command, const QString& argsJson) {
    start(callId, command, argsJson.toStdString());
}

void Bridge::stage(int callId, const QString& piece) { staged_.append(callId, piece); }

void Bridge::invokeStaged(int callId, const QString& command) { start(callId, command, staged_.take(callId)); }

void Bridge::start(int callId, const QString& command, std::string argsJson) {
    const QByteArray name = command.toUtf8();
    const bool started =
        registry_ &&
        registry_->call(std::string_view(name.data(), name.size()), std::move(argsJson),
                        [this, callId](commands::Registry::Outcome outcome) {
                            const bool ok = outcome.has_value();
                            // A result is already JSON text, while an error is plain text and has
                            // to be encoded as a JSON string.
                            const std::string json = ok ? *outcome : contract::dump(contract::Json(outcome.error()));
                            reply(callId, ok, QString::fromStdString(json));
                        });
    // Covers both a missing registry and a call it did not accept, so the page gets a reply either
    // way.
    if (!started) {
        reply(callId, false,
              QString::fromStdString(contract::dump(contract::Json("command " + name.toStdString() + " not found"))));
    }
}

void Bridge::reply(int callId, bool ok, QString json) {
    // Queued even when called on the main thread, so the reply is emitted after invoke has
    // returned.
    QMetaObject::invokeMethod(
        this, [this, callId, ok, json = std::move(json)] { Q_EMIT replied(callId, ok, json); }, Qt::QueuedConnection);
}

}  // namespace skiff::shell
