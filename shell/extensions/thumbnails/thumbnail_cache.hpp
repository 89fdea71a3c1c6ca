// Small pictures made from bucket objects, kept as files in one folder under
// the user's cache folder. Entries are found by a name the caller makes
// (bucket, key and ETag, so a changed object is a new entry); the folder is
// kept under a size cap by removing the entries used least recently.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QMutex>
#include <QString>

#include <optional>

namespace skiff::shell {

class ThumbnailCache {
public:
    ThumbnailCache(const QString& folder, qint64 capBytes);

    // The stored bytes; a hit counts as a use.
    std::optional<QByteArray> get(const QString& name);
    // Stores the bytes, then removes the least recently used entries beyond the cap.
    bool put(const QString& name, const QByteArray& bytes);

    QString folder() const { return folder_.path(); }
    // The file that holds (or would hold) `name`; its name says nothing of the key.
    QString fileOf(const QString& name) const;

private:
    void trim();

    QDir folder_;
    qint64 capBytes_;
    qint64 total_ = -1;  // counted on first use
    QMutex mutex_;
};

}  // namespace skiff::shell
