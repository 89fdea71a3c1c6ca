/*
 * Finds three settings files and answers their contents as one JSON object, with a time limit on
 * each call. invoke() notes the call in pending_, starts a timer and queues the read to the reader
 * thread; whichever finishes first gets through answer(), and the other finds the id gone. Both
 * reach answer() on the object's own thread, so pending_ needs no lock.
 */
#include "extensions/config_files.hpp"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "extensions/call_reply.hpp"
#include "extensions/regular_file.hpp"

#ifdef Q_OS_LINUX
#include <pthread.h>
#endif

namespace skiff::shell {
namespace {

QString fromEnvironment(const char* name) { return qEnvironmentVariable(name); }

// rclone: $RCLONE_CONFIG, else rclone.conf in the user's configuration folder, else ~/.rclone.conf.
QString rclonePath() {
    // A variable that is set but empty counts as unset. One that is set wins even if its file does
    // not exist; that path is then the one reported as missing.
    if (const QString set = fromEnvironment("RCLONE_CONFIG"); !set.isEmpty()) return set;
#ifdef Q_OS_WIN
    const QString base = fromEnvironment("APPDATA");
#else
    QString base = fromEnvironment("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".config"));
#endif
    const QString usual = QDir(base).filePath(QStringLiteral("rclone/rclone.conf"));
    const QString old = QDir::home().filePath(QStringLiteral(".rclone.conf"));
    // The old place is used only when it alone has a file. With files in both, or in neither, the
    // answer names the usual place.
    return !QFile::exists(usual) && QFile::exists(old) ? old : usual;
}

QString awsPath(const char* variable, const char* name) {
    if (const QString set = fromEnvironment(variable); !set.isEmpty()) return set;
    return QDir::home().filePath(QStringLiteral(".aws/") + QLatin1String(name));
}

// These names are also the keys of the answer. pathOf() takes any name it does not test for as
// awsConfig, so a new entry needs its own branch there.
const char* const kFiles[] = {"rclone", "awsCredentials", "awsConfig"};

QString pathOf(const char* file) {
    const QLatin1String name(file);
    if (name == QLatin1String("rclone")) return rclonePath();
    if (name == QLatin1String("awsCredentials")) return awsPath("AWS_SHARED_CREDENTIALS_FILE", "credentials");
    return awsPath("AWS_CONFIG_FILE", "config");
}

// The text starts as null, so an entry that nothing more is added to already means a missing file.
QJsonObject entryOf(const QString& path) {
    return {{QStringLiteral("path"), QDir::toNativeSeparators(path)}, {QStringLiteral("text"), QJsonValue(QJsonValue::Null)}};
}

QJsonObject fileAt(const QString& path) {
    QJsonObject entry = entryOf(path);
    const auto bytes = readRegularFile(path, ConfigFiles::kMaxBytes);
    if (bytes) {
        entry.insert(QStringLiteral("text"), QString::fromUtf8(*bytes));
        return entry;
    }
    switch (bytes.error().why) {
        case FileRefusal::Why::Missing: break;
        case FileRefusal::Why::NotAFile: entry.insert(QStringLiteral("refused"), QStringLiteral("notAFile")); break;
        case FileRefusal::Why::TooLarge:
            entry.insert(QStringLiteral("refused"), QStringLiteral("tooLarge"));
            entry.insert(QStringLiteral("limit"), double(ConfigFiles::kMaxBytes));
            break;
        case FileRefusal::Why::Unreadable:
            entry.insert(QStringLiteral("refused"), QStringLiteral("unreadable"));
            entry.insert(QStringLiteral("reason"), bytes.error().detail);
            break;
    }
    return entry;
}

}  // namespace

// Static and without access to any member, because invoke() runs it on the reader thread.
QJsonObject ConfigFiles::read() {
    QJsonObject files;
    for (const char* file : kFiles) files.insert(QLatin1String(file), fileAt(pathOf(file)));
    return files;
}

struct ConfigFiles::Reader {
    QThread thread;
    QObject context;  // lives on `thread`; reads are queued to it
};

ConfigFiles::ConfigFiles(QObject* parent, int seconds) : QObject(parent), seconds_(seconds), reader_(std::make_unique<Reader>()) {
    reader_->thread.setObjectName(QStringLiteral("skiff-config-read"));
    // Functions queued to `context` run on the thread it lives on. It has no parent, which
    // moveToThread requires.
    reader_->context.moveToThread(&reader_->thread);
    reader_->thread.start();
#ifdef Q_OS_LINUX
    // Qt names the thread object only; tools that list threads see this name.
    QMetaObject::invokeMethod(&reader_->context, [] { pthread_setname_np(pthread_self(), "skiff-cfg-read"); });
#endif
}

ConfigFiles::~ConfigFiles() {
    // quit() ends the event loop only after the running function returns, so the wait gives a read
    // in progress up to 1000 ms. Destroying a QThread that still runs would abort the program.
    reader_->thread.quit();
    // A read stuck in the system (a hung network share) keeps its thread: better leaked than freed under it.
    if (!reader_->thread.wait(1000)) (void)reader_.release();
}

void ConfigFiles::answer(int callId, const QJsonObject& files) {
    if (!pending_.remove(callId)) return;  // answered already: the other one came first
    replyLater(this, callId, std::expected<QJsonValue, QString>(files));
}

void ConfigFiles::invoke(int callId, const QString& operation, const QString&) {
    if (operation != QStringLiteral("read"))
        return replyLater(this, callId,
                          std::expected<QJsonValue, QString>(
                              std::unexpected(QStringLiteral("unknown configFiles operation: %1").arg(operation))));
    // The id stays until the first answer. Two open calls with the same id would share one entry
    // and get one reply.
    pending_.insert(callId);
    // Where the reader has not answered in time, every file says so; its late answer is dropped.
    QTimer::singleShot(seconds_ * 1000, this, [this, callId] {
        // The limit counts from the call, not from the start of its read, so a call queued behind
        // a stuck read is answered in time too. By default this runs after 5000 ms, even when the
        // reader has answered; answer() then does nothing.
        QJsonObject files;
        for (const char* file : kFiles) {
            QJsonObject entry = entryOf(pathOf(file));
            entry.insert(QStringLiteral("refused"), QStringLiteral("timedOut"));
            entry.insert(QStringLiteral("seconds"), seconds_);
            files.insert(QLatin1String(file), entry);
        }
        answer(callId, files);
    });
    // `context` lives on another thread, so this is queued and invoke() returns at once. Only the
    // finished JSON travels back to the object's thread.
    QMetaObject::invokeMethod(&reader_->context, [self = QPointer(this), callId] {
        const QJsonObject files = read();
        if (self) QMetaObject::invokeMethod(self.data(), [self, callId, files] { if (self) self->answer(callId, files); }, Qt::QueuedConnection);
    });
}

}  // namespace skiff::shell
