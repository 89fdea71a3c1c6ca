#include "extensions/thumbnails/thumbnail_cache.hpp"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

namespace skiff::shell {
namespace {

const QString kSuffix = QStringLiteral(".thumb");

}  // namespace

ThumbnailCache::ThumbnailCache(const QString& folder, qint64 capBytes) : folder_(folder), capBytes_(capBytes) {
    folder_.mkpath(QStringLiteral("."));
    QFile::setPermissions(folder_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString ThumbnailCache::fileOf(const QString& name) const {
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    return folder_.filePath(QString::fromLatin1(digest) + kSuffix);
}

std::optional<QByteArray> ThumbnailCache::get(const QString& name) {
    QMutexLocker lock(&mutex_);
    QFile file(fileOf(name));
    // Opened for writing only to set its time: a missing entry must not be made.
    if (!file.exists() || !file.open(QIODevice::ReadWrite)) return std::nullopt;
    QByteArray bytes = file.readAll();
    // The modification time is the last use: trimming removes the oldest.
    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return bytes;
}

bool ThumbnailCache::put(const QString& name, const QByteArray& bytes) {
    QMutexLocker lock(&mutex_);
    const QString path = fileOf(name);
    const qint64 before = QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
    file.close();
    if (total_ >= 0) total_ += bytes.size() - before;
    trim();
    return true;
}

void ThumbnailCache::trim() {
    if (total_ >= 0 && total_ <= capBytes_) return;
    QFileInfoList entries =
        folder_.entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    total_ = 0;
    for (const QFileInfo& entry : entries) total_ += entry.size();
    // Down to nine tenths of the cap, so that the next few entries do not each walk the folder.
    const qint64 goal = capBytes_ / 10 * 9;
    for (const QFileInfo& entry : entries) {
        if (total_ <= goal) break;
        if (QFile::remove(entry.absoluteFilePath())) total_ -= entry.size();
    }
}

}  // namespace skiff::shell
