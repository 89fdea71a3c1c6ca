/*
 * Finds the master key in the system keychain or in a key file in the given folder, and makes a
 * new one where none is found. obtainMasterKey decides the place from the recorded source, then
 * from an existing key file, then by asking the keychain. Keychain jobs run on one dedicated
 * thread and answer through futures, so a caller can stop waiting after a timeout. The file path
 * reads the key, sets a damaged file aside, or publishes a new key by writing a partial file and
 * renaming it. The result names the source the key came from.
 */
#include "store/master_key.hpp"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

#include <qt6keychain/keychain.h>

namespace skiff::store {
namespace {

// These two names locate the saved key. Changing either makes an existing entry read as not found,
// and a new key that cannot open older secrets would be made.
const QString kService = QStringLiteral("Skiff");
const QString kEntry = QStringLiteral("database-master-key");

// QtKeychain runs one job at a time through a queue bound to the thread that
// first used it, so every job of the process goes to this one thread.
QObject* keychainContext() {
    // The static is initialised once even if several threads arrive together. The object is never
    // deleted, so the returned pointer stays valid, and the thread's event loop delivers the calls
    // queued to it.
    static QObject* context = [] {
        auto* thread = new QThread;  // lives as long as the process
        thread->setObjectName(QStringLiteral("skiff-keychain"));
        auto* object = new QObject;
        object->moveToThread(thread);
        thread->start();
#ifdef Q_OS_LINUX
        // Queued to the object so that pthread_self() is the new thread, not the caller. Linux
        // allows 15 characters in a thread name; this one has 14.
        QMetaObject::invokeMethod(object, [] { pthread_setname_np(pthread_self(), "skiff-keychain"); });
#endif
        return object;
    }();
    return context;
}

// A missing entry is kept apart from other errors: obtainMasterKey answers NotFound by storing a
// new key, but Unavailable with the key file or an error. A keychain that refuses access is thus
// not taken for an empty one.
KeychainReply replyOf(const QKeychain::Job& job, QByteArray data) {
    switch (job.error()) {
        case QKeychain::NoError: return {KeychainReply::Done, std::move(data), {}};
        case QKeychain::EntryNotFound: return {KeychainReply::NotFound, {}, job.errorString()};
        default: return {KeychainReply::Unavailable, {}, job.errorString()};
    }
}

// Returns at once; makeJob is called later on the keychain thread, so the job belongs to that
// thread. The promise is shared because the copied lambdas need it, and because it must outlive a
// caller that has stopped waiting: a late answer then goes into a state nobody reads.
template <typename MakeJob>
std::future<KeychainReply> runJob(MakeJob makeJob) {
    auto promise = std::make_shared<std::promise<KeychainReply>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(
        keychainContext(),
        [promise, makeJob] {
            QKeychain::Job* job = makeJob();
            job->setAutoDelete(true);
            job->setKey(kEntry);
            // Connected before start() so that the result cannot be missed.
            QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* done) {
                QByteArray data;
                // The cast is null for a write job, whose reply carries no data.
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) data = read->binaryData();
                promise->set_value(replyOf(*done, std::move(data)));
            });
            job->start();
        },
        Qt::QueuedConnection);
    return future;
}

// Giving up does not cancel the job: a write that timed out here may still reach the keychain
// later.
std::optional<KeychainReply> await(std::future<KeychainReply> future, std::chrono::milliseconds timeout) {
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
}

void warn(const QString& text) {
    std::fprintf(stderr, "skiff: store: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

// Copies without checking the length, so data must hold at least kMasterKeyBytes bytes; both
// callers test for the exact size first.
MasterKeyBytes toKey(const QByteArray& data) {
    MasterKeyBytes key{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(data.constData()), key.size(), key.begin());
    return key;
}

// `damaged` tells a file that was read but holds no key from one that could not be read.
std::expected<MasterKey, QString> readKeyFile(const QString& path, bool* damaged = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The one extra byte reveals a file that is too long without reading all of it.
    const QByteArray data = file.read(kMasterKeyBytes + 1);
    if (data.size() != static_cast<qsizetype>(kMasterKeyBytes)) {
        if (damaged) *damaged = true;
        return std::unexpected(QStringLiteral("%1 is damaged: it does not hold a %2-byte key").arg(path).arg(kMasterKeyBytes));
    }
    return MasterKey{toKey(data), KeySource::File, {}};
}

// Moves a damaged key file to a free name beside it: its bytes are never
// overwritten, and its place is free for a new key.
std::expected<QString, QString> setAside(const QString& path) {
    // If ".damaged" is taken, the second round tries ".damaged-2", and so on up to ".damaged-100".
    // A failed rename ends the search, since another number is unlikely to help.
    for (int n = 1; n <= 100; ++n) {
        const QString copy = path + (n == 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged-%1").arg(n));
        if (QFile::exists(copy)) continue;
        if (QFile::rename(path, copy)) return copy;
        break;
    }
    return std::unexpected(QStringLiteral("%1 is damaged and cannot be set aside").arg(path));
}

// Declared early because fileKey and replaceDamagedKeyFile call each other. The default for
// `fresh` can be given only once, so it stands here and not at the definition.
std::expected<MasterKey, QString> fileKey(const QString& path, std::optional<MasterKeyBytes> fresh = std::nullopt);

// A key file that holds no key cannot open anything: it is set aside and a new
// key takes its place, so that secrets can be saved again. What the old key
// sealed stays unreadable (the store marks those records).
std::expected<MasterKey, QString> replaceDamagedKeyFile(const QString& path) {
    auto copy = setAside(path);
    if (!copy) return std::unexpected(copy.error());
    warn(QStringLiteral("%1 was damaged; it is kept as %2 and a new master key is made: saved secret keys must be entered again")
             .arg(path, *copy));
    // The rename has emptied the path, so this call takes the branch that creates a file, with a
    // random key.
    auto made = fileKey(path);
    if (made) made->damagedCopy = *copy;
    return made;
}

// Reads the key file, or writes `fresh` into a new one that only the user can
// read. The file appears whole or not at all.
std::expected<MasterKey, QString> fileKey(const QString& path, std::optional<MasterKeyBytes> fresh) {
    // An existing file wins over `fresh`, so callers must use the key returned, not the one they
    // passed in. A file that cannot be opened is an error and stays in place, as its key may still
    // be good.
    if (QFile::exists(path)) {
        bool damaged = false;
        auto read = readKeyFile(path, &damaged);
        if (read || !damaged) return read;
        return replaceDamagedKeyFile(path);
    }
    if (!fresh) {
        auto made = randomMasterKey();
        if (!made) return std::unexpected(QString::fromStdString(made.error()));
        fresh = *made;
    }
    const QString partial = path + QStringLiteral(".new");
    // A partial file left by an interrupted run would make the NewOnly open fail.
    QFile::remove(partial);
    QFile file(partial);
    // The permissions are given at creation, so on Unix the file is never readable by others, even
    // briefly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::unexpected(QStringLiteral("cannot create %1: %2").arg(partial, file.errorString()));
    const bool written = file.write(reinterpret_cast<const char*>(fresh->data()), kMasterKeyBytes) ==
                             static_cast<qint64>(kMasterKeyBytes) &&
                         file.flush();
#ifdef Q_OS_UNIX
    // flush() hands the bytes to the system and fsync() puts them on disk. Both come before the
    // rename, or a crash could leave the final name on an incomplete key.
    const bool synced = written && ::fsync(file.handle()) == 0;
#else
    const bool synced = written;
#endif
    file.close();
    if (!synced) {
        QFile::remove(partial);
        return std::unexpected(QStringLiteral("cannot write %1").arg(partial));
    }
    // QFile::rename does not overwrite, so a key that appeared since the check above survives. If
    // the rename failed for another reason and no file is there, readKeyFile reports that it
    // cannot be read.
    if (!QFile::rename(partial, path)) {
        // Another instance made it first: use theirs.
        QFile::remove(partial);
        return readKeyFile(path);
    }
    return MasterKey{*fresh, KeySource::File, {}};
}

}  // namespace

std::future<KeychainReply> SystemKeychain::read() {
    return runJob([] { return new QKeychain::ReadPasswordJob(kService); });
}

std::future<KeychainReply> SystemKeychain::write(const QByteArray& data) {
    // The bytes are captured by value because the lambda runs on the keychain thread, possibly
    // after the caller's data is gone.
    return runJob([data] {
        auto* job = new QKeychain::WritePasswordJob(kService);
        job->setBinaryData(data);
        return job;
    });
}

const char* keySourceName(KeySource source) { return source == KeySource::Keychain ? "keychain" : "file"; }

// Must accept the names keySourceName gives. An unknown name yields nothing, which obtainMasterKey
// treats as no recorded source.
std::optional<KeySource> keySourceFromName(const std::string& name) {
    if (name == "keychain") return KeySource::Keychain;
    if (name == "file") return KeySource::File;
    return std::nullopt;
}

// Can block for two timeouts, one for the read and one for the write: with 3000 ms, about 6
// seconds.
std::expected<MasterKey, QString> obtainMasterKey(const QString& folder, std::optional<KeySource> recorded,
                                                  Keychain& keychain, std::chrono::milliseconds timeout) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(kMasterKeyFileName));
    // With nothing recorded, an existing key file is used without asking the keychain. When the
    // keychain is recorded, a file is not looked at here.
    if (recorded == KeySource::File || (!recorded && QFile::exists(path))) return fileKey(path);

    const auto found = await(keychain.read(), timeout);
    // An entry of any other length is no key and is handled below like a missing one.
    if (found && found->kind == KeychainReply::Done && found->data.size() == static_cast<qsizetype>(kMasterKeyBytes))
        return MasterKey{toKey(found->data), KeySource::Keychain, {}};
    if (!found || found->kind == KeychainReply::Unavailable) {
        const QString why = found ? found->error : QStringLiteral("no answer within %1 ms").arg(timeout.count());
        // No new key is made here: it could not open what the keychain's key sealed, and the
        // keychain may answer next time.
        if (recorded == KeySource::Keychain)
            return std::unexpected(QStringLiteral("the system keychain that holds the master key is unavailable: ") + why);
        warn(QStringLiteral("no system keychain (%1); the master key is kept in %2").arg(why, path));
        return fileKey(path);
    }

    if (recorded == KeySource::Keychain)
        warn(QStringLiteral("the master key is missing from the system keychain; saved secret keys cannot be opened"));
    auto fresh = randomMasterKey();
    if (!fresh) return std::unexpected(QString::fromStdString(fresh.error()));
    const QByteArray data(reinterpret_cast<const char*>(fresh->data()), kMasterKeyBytes);
    const auto stored = await(keychain.write(data), timeout);
    if (stored && stored->kind == KeychainReply::Done) return MasterKey{*fresh, KeySource::Keychain, {}};
    warn(QStringLiteral("the system keychain did not take the master key (%1); it is kept in %2")
             .arg(stored ? stored->error : QStringLiteral("no answer"), path));
    // The same key goes to the file, so if the write finishes after the timeout, a newly created
    // file and the keychain hold equal keys.
    return fileKey(path, *fresh);
}

}  // namespace skiff::store
