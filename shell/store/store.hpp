// The pages' way to the local database, published on the web channel as
// "store" beside the engine's "skiff". Every operation runs on the store's own
// thread ("skiff-store"), one after another in the order requested, and its
// outcome comes back as replied(callId, ok, json) on the thread that owns the
// Store, so a read requested before a write sees the value from before it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "bridge/staged_arguments.hpp"

namespace skiff::store {

class Database;
class Keychain;

class Store : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString folder;                 // the user's data folder; made when missing
        Keychain* keychain = nullptr;   // the system keychain when null; else must outlive the key search
        // How long each keychain call may take before the key is looked for
        // elsewhere; long enough for the user to unlock a keyring that asks.
        std::chrono::milliseconds keychainTimeout{15000};
    };

    // Opening starts at once on the store thread, and the search for the master
    // key beside it; operations asked for meanwhile wait their turn. Only the
    // bucket operations, which seal and open secrets, wait for the key.
    explicit Store(Options options, QObject* parent = nullptr);
    ~Store() override;

    // Starts an operation ("buckets.list", "history.put", ...) with its
    // arguments as JSON text. json is the result, or the error text, as JSON.
    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);
    // Arguments too long for one message: their JSON text in pieces, then the operation.
    Q_INVOKABLE void stage(int callId, const QString& piece);
    Q_INVOKABLE void invokeStaged(int callId, const QString& operation);

    // The `locale` of the settings record as last read or written; empty until
    // known. Safe from any thread. Not reachable from the pages.
    QString locale() const;

    // Writes final upload reports (history records as JSON text) after the
    // operations already asked for, each unless the history already holds one
    // at least as recent for its fileId: what the pages wrote stays. For the
    // shell's own use at the end, when the pages may be gone.
    void keepHistory(const QStringList& records);
    // Runs a task on the store thread after the operations already asked for;
    // for native writers such as the upload journal. Returns at once, from any
    // thread. Not reachable from the pages; tasks asked for after finish() are dropped.
    void post(std::function<void(Database&)> task);

    // Lets the operations already asked for finish, then closes the database.
    // Waits at most `limit`. Not reachable from the pages.
    void finish(std::chrono::milliseconds limit = std::chrono::seconds(10));

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);

private:
    void start(int callId, const QString& operation, std::string argsJson);

    struct Worker;
    std::unique_ptr<Worker> worker_;
    shell::StagedArguments staged_;
};

}  // namespace skiff::store
