// Thumbnails and previews of bucket objects for the Browse screen, published
// on the web channel as "thumbnails". Calls and replies work like the
// images': invoke(callId, operation, argsJson), answered by replied(...).
// `name` identifies one version of one object (bucket, key and ETag, as the
// page writes them); `edge` is the largest side wanted, 1 to 2048 pixels.
//
//   lookup {"name", "edge"}  {"url"}: a data URL from the disk cache, or
//                            {"path"}: where the page has the engine download
//                            the object for `make` or `text`.
//   make {"name", "edge"}    decodes the downloaded object small, encodes it
//                            again (PNG, or JPEG without transparency), keeps
//                            it in the cache and answers {"url"}. The download
//                            is removed, whatever the outcome.
//   text {"name"}            the first 64 KiB of the downloaded object as text
//                            (invalid UTF-8 replaced); the download is removed.
//   discard {"name"}         removes a download that is not to be used.
//
// Nothing fetched from the network reaches the page as it came: pictures are
// decoded and encoded here, on the images' worker threads (two, so at most two
// decodes at once), and only within the picture limit of uploads: the size a
// picture declares is read from its header first, and one that would take
// more to decode, even small, is refused without being decoded.
#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <expected>

#include "extensions/thumbnails/thumbnail_cache.hpp"

class QJsonObject;
class QJsonValue;

namespace skiff::shell {

class Thumbnails : public QObject {
    Q_OBJECT

public:
    // `folder` holds the cache, capped at `capBytes`; `downloads` is this process's own work folder.
    Thumbnails(const QString& folder, const QString& downloads, qint64 capBytes, QThreadPool& workers,
               QObject* parent = nullptr);

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

    // The work behind invoke, done on the calling thread.
    std::expected<QJsonValue, QString> run(const QString& operation, const QString& argsJson);

    // The cache under the user's cache folder, and where downloads are made (a WorkFolder's parent).
    static QString defaultFolder();
    static QString defaultDownloads();
    static constexpr qint64 kDefaultCapBytes = 256LL * 1024 * 1024;

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);

private:
    QString downloadOf(const QString& name) const;
    std::expected<QJsonValue, QString> make(const QString& name, int edge);
    std::expected<QJsonValue, QString> text(const QString& name);

    ThumbnailCache cache_;
    QString downloads_;
    QThreadPool& workers_;
};

}  // namespace skiff::shell
