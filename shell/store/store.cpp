#include "store/store.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <cstdio>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

#include "runtime/thread_priority.hpp"
#include "store/database.hpp"
#include "store/master_key.hpp"
#include "store/private_files.hpp"

namespace skiff::store {
namespace {

void warn(const QString& text) {
    std::fprintf(stderr, "skiff: store: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

std::string toJsonText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Before SQLite touches them: the folder and the database file private, and
// the files SQLite keeps beside it narrowed when an older run left them wider.
std::expected<void, QString> makeDatabasePrivate(const QString& folder, const QString& path) {
    if (auto made = makePrivateFolder(folder); !made) return made;
    if (auto made = makePrivateFile(path, true); !made) return made;
    for (const char* suffix : {"-wal", "-shm"})
        if (auto narrowed = makePrivateFile(path + QLatin1String(suffix), false); !narrowed) return narrowed;
    return {};
}

}  // namespace

struct Store::Worker {
    using KeyResult = std::expected<MasterKey, QString>;

    Options options;
    std::shared_ptr<Keychain> ownKeychain;
    QThread thread;
    QObject context;  // lives on `thread`; operations are queued to it
    std::optional<Database> db;
    std::string openError;
    std::optional<KeySource> recordedSource;
    std::shared_future<KeyResult> key;
    std::thread keySearch;
    bool keyTaken = false;
    mutable std::mutex localeMutex;
    QString locale;

    // Runs on the store thread before any operation.
    void open() {
#ifdef Q_OS_LINUX
        // Qt names the thread object only; tools that list threads see this name.
        pthread_setname_np(pthread_self(), "skiff-store");
#endif
        // A batch's history is written here while the page draws: it can wait.
        runtime::setThisThreadPriority(runtime::ThreadPriority::Background);
        const QString folder = options.folder;
        const QString path = QDir(folder).filePath(QString::fromLatin1(kDatabaseFileName));
        if (auto made = makeDatabasePrivate(folder, path); !made) {
            openError = "the local database cannot be opened: " + made.error().toStdString();
            warn(QString::fromStdString(openError));
            return;
        }
        auto opened = Database::open(path.toStdString());
        if (!opened) {
            openError = "the local database cannot be opened: " + opened.error();
            warn(QString::fromStdString(openError));
            return;
        }
        db = std::move(*opened);
        if (auto settings = db->getSettings()) noteLocale(*settings);
        const auto recordedName = db->meta(kKeySourceMeta);
        recordedSource = recordedName ? keySourceFromName(*recordedName) : std::nullopt;
        startKeySearch();
    }

    // The keychain may take a while (or prompt the user to unlock it): look for
    // the key on a thread of its own, so settings and history need not wait.
    void startKeySearch() {
        auto promise = std::make_shared<std::promise<KeyResult>>();
        key = promise->get_future().share();
        keySearch = std::thread([promise, folder = options.folder, recorded = recordedSource,
                                 keychain = options.keychain, keepAlive = ownKeychain,
                                 timeout = options.keychainTimeout] {
#ifdef Q_OS_LINUX
            pthread_setname_np(pthread_self(), "skiff-masterkey");
#endif
            promise->set_value(obtainMasterKey(folder, recorded, *keychain, timeout));
        });
    }

    // At the end: a search still waiting on the keychain a second later is
    // left to finish on its own (it holds nothing of ours but the keychain).
    void settleKeySearch() {
        if (!keySearch.joinable()) return;
        if (key.valid() && key.wait_for(std::chrono::seconds(1)) == std::future_status::ready) keySearch.join();
        else keySearch.detach();
    }

    // Bucket operations wait here, once, for the search to end (it is bounded
    // by the keychain timeout); whatever comes after them waits its turn.
    void takeKey() {
        if (keyTaken || !key.valid()) return;
        keyTaken = true;
        const KeyResult& found = key.get();
        if (!found) {
            // Secrets cannot be sealed or opened this session; everything else works.
            warn(found.error());
            return;
        }
        db->setSecretBox(SecretBox(found->bytes));
        if (recordedSource != found->source) {
            if (auto saved = db->setMeta(kKeySourceMeta, keySourceName(found->source)); !saved)
                warn(QString::fromStdString("cannot record where the master key is: " + saved.error()));
        }
        // Secrets sealed under a key that is gone (damaged, deleted, replaced)
        // are marked, so that the pages can ask for them again.
        const Outcome unreadable = db->markUnreadableSecrets();
        if (!unreadable) warn(QString::fromStdString("cannot check the saved secret keys: " + unreadable.error()));
        else if (*unreadable != 0)
            warn(QStringLiteral("%1 saved secret key(s) cannot be opened with the master key and must be entered again")
                     .arg(unreadable->get<std::int64_t>()));
    }

    // The settings record's language, kept for the shell's own questions.
    void noteLocale(const Json& settings) {
        if (!settings.is_object() || !settings.contains("locale") || !settings["locale"].is_string()) return;
        std::lock_guard lock(localeMutex);
        locale = QString::fromStdString(settings["locale"].get<std::string>());
    }

    Outcome run(const std::string& operation, const std::string& argsJson) {
        if (!db) return std::unexpected(openError);
        const Json args = argsJson.empty() ? Json::object() : Json::parse(argsJson, nullptr, false);
        if (args.is_discarded()) return std::unexpected(operation + ": the arguments are not JSON");
        if (operation.starts_with("buckets.")) takeKey();
        try {
            Outcome out = db->run(operation, args);
            if (out && operation == "settings.put") noteLocale(args["record"]);
            return out;
        } catch (const std::exception& e) {
            return std::unexpected(operation + ": " + e.what());
        }
    }
};

Store::Store(Options options, QObject* parent) : QObject(parent), worker_(std::make_unique<Worker>()) {
    Worker& w = *worker_;
    w.options = std::move(options);
    if (!w.options.keychain) {
        w.ownKeychain = std::make_shared<SystemKeychain>();
        w.options.keychain = w.ownKeychain.get();
    }
    w.thread.setObjectName(QStringLiteral("skiff-store"));
    w.context.moveToThread(&w.thread);
    w.thread.start();
    QMetaObject::invokeMethod(&w.context, [&w] { w.open(); }, Qt::QueuedConnection);
}

Store::~Store() {
    finish();
    // A thread that did not stop in time keeps its state; better leaked than freed under it.
    if (worker_->thread.isRunning()) (void)worker_.release();
}

void Store::invoke(int callId, const QString& operation, const QString& argsJson) {
    start(callId, operation, argsJson.toStdString());
}

void Store::stage(int callId, const QString& piece) { staged_.append(callId, piece); }

void Store::invokeStaged(int callId, const QString& operation) { start(callId, operation, staged_.take(callId)); }

void Store::start(int callId, const QString& operation, std::string argsJson) {
    Worker& w = *worker_;
    QMetaObject::invokeMethod(
        &w.context,
        [this, &w, callId, operation = operation.toStdString(), args = std::move(argsJson)] {
            const Outcome out = w.run(operation, args);
            const bool ok = out.has_value();
            QString json = QString::fromStdString(toJsonText(ok ? *out : Json(out.error())));
            // Posted to the Store's own thread; posted events keep their order.
            QMetaObject::invokeMethod(
                this, [this, callId, ok, json = std::move(json)] { Q_EMIT replied(callId, ok, json); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QString Store::locale() const {
    std::lock_guard lock(worker_->localeMutex);
    return worker_->locale;
}

void Store::keepHistory(const QStringList& records) {
    Worker& w = *worker_;
    QMetaObject::invokeMethod(
        &w.context,
        [&w, records] {
            if (!w.db) return;
            for (const QString& text : records) {
                const Json record = Json::parse(text.toStdString(), nullptr, false);
                if (record.is_discarded() || !record.is_object()) continue;
                if (auto kept = w.db->putHistory(record, Database::HistoryWrite::KeepNewer); !kept)
                    warn(QString::fromStdString("a final upload report was not kept: " + kept.error()));
            }
        },
        Qt::QueuedConnection);
}

void Store::post(std::function<void(Database&)> task) {
    Worker& w = *worker_;
    QMetaObject::invokeMethod(
        &w.context,
        [&w, task = std::move(task)] {
            if (w.db) task(*w.db);
        },
        Qt::QueuedConnection);
}

void Store::finish(std::chrono::milliseconds limit) {
    Worker& w = *worker_;
    if (!w.thread.isRunning()) {
        w.settleKeySearch();
        return;
    }
    QMetaObject::invokeMethod(
        &w.context,
        [&w] {
            w.db.reset();
            w.thread.quit();
        },
        Qt::QueuedConnection);
    if (!w.thread.wait(QDeadlineTimer(limit.count()))) {
        warn(QStringLiteral("the store did not finish in time"));
        return;
    }
    w.settleKeySearch();
}

}  // namespace skiff::store
