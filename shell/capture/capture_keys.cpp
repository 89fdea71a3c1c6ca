#include "capture/capture_keys.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include "instance/instance_platform.hpp"

namespace skiff::capture {
namespace {

// Claims older or newer than this, seen from the capture being named, are forgotten.
constexpr qint64 kRememberedMs = 60'000;
// The lock is held for a read and a write; a writer that died leaves a stale one behind.
constexpr int kLockWaitMs = 5000;
constexpr int kLockRetryMs = 10;
constexpr int kStaleLockMs = 10'000;

const QString kKey = QStringLiteral("key");
const QString kAt = QStringLiteral("at");
const QString kClaims = QStringLiteral("claims");

// QLockFile's own wait doubles its pauses up to seconds: far too long for a
// lock held a millisecond, so the wait is short steps here.
bool takeLock(QLockFile& lock) {
    const QDeadlineTimer deadline(kLockWaitMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired()) return false;
        QThread::msleep(kLockRetryMs);
    }
    return true;
}

// The record's claims near `at`; a missing or unreadable record holds none.
QJsonArray recentClaims(const QString& recordPath, qint64 at) {
    QFile file(recordPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QJsonArray recent;
    for (const QJsonValue& claim : QJsonDocument::fromJson(file.readAll()).object().value(kClaims).toArray()) {
        const qint64 claimed = static_cast<qint64>(claim[kAt].toDouble());
        if (claim[kKey].isString() && qAbs(claimed - at) <= kRememberedMs) recent.append(claim);
    }
    return recent;
}

std::expected<void, QString> writeClaims(const QString& recordPath, const QJsonArray& claims) {
    QSaveFile file(recordPath);
    if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString());
    file.write(QJsonDocument(QJsonObject{{kClaims, claims}}).toJson(QJsonDocument::Compact));
    if (!file.commit()) return std::unexpected(file.errorString());
    return {};
}

}  // namespace

QString captureKeysRecord() { return instance::userRuntimeFolder() + QStringLiteral("/skiff-capture-keys.json"); }

std::string freeKey(const std::string& wanted, const std::set<std::string>& taken) {
    const std::size_t slash = wanted.rfind('/');
    const std::size_t dot = wanted.rfind('.');
    // A dot that starts the name (".png") begins no extension.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos ? dot > 0 : dot > slash + 1);
    const std::string stem = hasExtension ? wanted.substr(0, dot) : wanted;
    const std::string extension = hasExtension ? wanted.substr(dot) : std::string();
    std::string key = wanted;
    for (int n = 2; taken.contains(key); ++n) key = stem + "-" + std::to_string(n) + extension;
    return key;
}

std::expected<std::string, QString> claimCaptureKey(const QString& recordPath, const std::string& wanted,
                                                    const QDateTime& at) {
    if (!QDir().mkpath(QFileInfo(recordPath).absolutePath()))
        return std::unexpected(QStringLiteral("cannot create the folder of %1").arg(recordPath));
    QLockFile lock(recordPath + QStringLiteral(".lock"));
    lock.setStaleLockTime(kStaleLockMs);
    if (!takeLock(lock)) return std::unexpected(QStringLiteral("%1 is locked").arg(recordPath));
    const qint64 when = at.toMSecsSinceEpoch();
    QJsonArray claims = recentClaims(recordPath, when);
    std::set<std::string> taken;
    for (const QJsonValue& claim : claims) taken.insert(claim[kKey].toString().toStdString());
    const std::string key = freeKey(wanted, taken);
    claims.append(QJsonObject{{kKey, QString::fromStdString(key)}, {kAt, static_cast<double>(when)}});
    if (auto written = writeClaims(recordPath, claims); !written)
        return std::unexpected(QStringLiteral("%1 not written: %2").arg(recordPath, written.error()));
    return key;
}

}  // namespace skiff::capture
