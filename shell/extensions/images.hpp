// Picture preparation for the pages, published on the web channel as
// "images". Calls and replies work like the clipboard's: invoke(callId,
// operation, argsJson), answered by replied(callId, ok, json).
//
//   prepare {"path"} or {"content"} (Base64, bare or as a data URL), with
//           "stripMetadata", "maxWidth", "maxHeight", "webpQuality" (absent:
//           no conversion), "jpegQuality" (absent: JPEGs not compressed),
//           "pngCompression" ("none", "lossless", "palette"), "heifAs"
//           ("jpg", "webp"; absent: HEIF goes as it is) and "watermark"
//           ({"text"} or {"picture"} with "fontSize", "colour", "opacity",
//           "share", "place" ("top-left" ... "bottom-right", "centre"),
//           "margin", "minSize"): a copy in the work folder, answered as
//           {"path", "size", "originalSize", "extension", "mediaType",
//           "converted" (in another format: the name's extension follows)}, or
//           null when the file goes as it is (not a JPEG, PNG, WebP or HEIF;
//           nothing to do; compression would not make it smaller). An
//           animation (APNG, animated WebP, GIF) keeps all its frames: a
//           WebP converted or scaled, or a GIF converted, is written anew as
//           an animated WebP; options that would flatten it are left out and
//           named in "notApplied" ("stripMetadata", "scale", "webp",
//           "compress", "watermark"), beside the copy's fields or alone when
//           the file goes as it is ({"notApplied"}, without "path").
//           Runs on a worker thread; replies come as the work ends, so
//           not always in the order of the calls. A picture too large to
//           decode is refused with {"message", "tooLarge": {"width",
//           "height"}} (its size as it shows); other errors are texts.
//   preview {"watermark"}  a sample picture with that watermark drawn by the
//           same code, as a JPEG data URL.
//   release {"path"}  removes a prepared copy; paths outside the work folder
//           are refused.
#pragma once

#include <QDir>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <expected>

#include "extensions/image_prep.hpp"

class QJsonObject;
class QJsonValue;

namespace skiff::shell {

// The picture options `images.prepare` takes (stripMetadata, maxWidth, maxHeight,
// webpQuality, jpegQuality, pngCompression, heifAs, watermark), checked.
std::expected<ImageOptions, QString> optionsOf(const QJsonObject& args);

class Images : public QObject {
    Q_OBJECT

public:
    // `folder` is the work folder: made private to the user, and emptied, since
    // whatever an earlier run left there is no longer used.
    explicit Images(const QString& folder, QObject* parent = nullptr);
    ~Images() override;

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

    // The work behind invoke, done on the calling thread; the value or the
    // error: a text, or an object for a picture refused for its size.
    std::expected<QJsonValue, QJsonValue> run(const QString& operation, const QString& argsJson);

    QString folder() const { return folder_.path(); }

    // The picture workers, shared with the other extensions that decode pictures.
    QThreadPool& workers() { return workers_; }

    // Where the program keeps its prepared copies.
    static QString defaultFolder();

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);

private:
    std::expected<QJsonValue, QJsonValue> prepare(const QJsonObject& args);
    std::expected<QJsonValue, QString> previewOf(const QJsonObject& args);
    std::expected<QJsonValue, QString> release(const QJsonObject& args);

    QDir folder_;
    QString folderError_;
    QThreadPool workers_;
};

}  // namespace skiff::shell
