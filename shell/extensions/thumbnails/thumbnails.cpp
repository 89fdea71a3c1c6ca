/*
 * Turns downloaded objects into small pictures or text for the page. The calls meet through the
 * name: it is hashed into a download path, and lookup answers either the cached picture or that
 * path, where the object has to be put before make or text can use it. make shrinks and encodes
 * the picture and caches it under the same name and edge that lookup asks with. make, text and
 * discard remove the download, so a further make or text needs a new one.
 */
#include "extensions/thumbnails/thumbnails.hpp"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QStringDecoder>

#include "extensions/call_reply.hpp"
#include "extensions/image_header.hpp"
#include "extensions/image_prep.hpp"

namespace skiff::shell {
namespace {

constexpr int kMaxEdge = 2048;
constexpr qint64 kTextBytes = 64 * 1024;

QString cacheName(const QString& name, int edge) { return name + QStringLiteral("\n") + QString::number(edge); }

// encodeSmall writes only PNG or JPEG, so whatever does not start as a PNG is labelled JPEG.
QString dataUrl(const QByteArray& encoded) {
    // The cache holds the encoded picture; its format is read from its first bytes.
    const bool png = encoded.startsWith("\x89PNG");
    return QStringLiteral("data:image/%1;base64,").arg(png ? QStringLiteral("png") : QStringLiteral("jpeg")) +
           QString::fromLatin1(encoded.toBase64());
}

QSize smallSize(QSize full, int edge) {
    if (full.width() <= edge && full.height() <= edge) return full;
    // 4000 x 3000 with an edge of 256 gives 256 x 192. The lower bound matters for thin pictures:
    // 10000 x 10 would otherwise round down to 256 x 0.
    return full.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// A picture is refused before any decoder sees it when decoding it, even
// small, would take more than the picture limit: a few hundred bytes can
// declare 65,500 x 65,500 pixels.
std::expected<void, QString> withinLimit(const QString& path, QImageReader& reader, int edge) {
    const QString kind = pictureKind(path);
    const bool checked = kind == QStringLiteral("jpg") || kind == QStringLiteral("png") || kind == QStringLiteral("webp") ||
                         kind == QStringLiteral("gif");
    if (checked) {
        const auto header = readPictureHeader(path, kind);
        if (!header) return std::unexpected(header.error());
        // Counted as turned in every case, since the reader's auto-transform may turn the picture
        // as its metadata says.
        if (!decodeFitsLimit(*header, kind, smallSize(header->size, edge), true))
            return std::unexpected(QStringLiteral("the picture is too large to show: %1 x %2 pixels").arg(header->size.width()).arg(header->size.height()));
        return {};
    }
    // Other formats by the size their reader declares; Qt's allocation limit stands behind it.
    const QSize declared = reader.size();
    // At 4 bytes a pixel, 8192 x 8192 is exactly 256 MiB and still passes. The product is taken in
    // 64 bits because 65,500 x 65,500 would overflow an int. A format that declares no size passes
    // here.
    if (declared.isValid() && qint64(declared.width()) * declared.height() * 4 > (qint64(kPictureBudgetMb) << 20))
        return std::unexpected(QStringLiteral("the picture is too large to show: %1 x %2 pixels").arg(declared.width()).arg(declared.height()));
    return {};
}

std::expected<QByteArray, QString> encodeSmall(const QString& path, int edge) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (const auto fits = withinLimit(path, reader, edge); !fits) return std::unexpected(fits.error());
    // This is the size as stored, before any turn; the box is square, so a quarter turn made while
    // reading keeps the picture within it.
    const QSize full = reader.size();
    // Formats that can decode at a smaller size (JPEG) do so; the others are scaled after.
    if (full.isValid() && (full.width() > edge || full.height() > edge))
        reader.setScaledSize(full.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull()) return std::unexpected(QStringLiteral("not a picture Skiff can show: %1").arg(reader.errorString()));
    if (image.width() > edge || image.height() > edge)
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    const bool alpha = image.hasAlphaChannel();
    // JPEG has no transparency, so pictures with an alpha channel go as PNG at the default setting
    // (-1), the others as JPEG at quality 85.
    if (!image.save(&buffer, alpha ? "PNG" : "JPEG", alpha ? -1 : 85))
        return std::unexpected(QStringLiteral("the small picture cannot be encoded"));
    return encoded;
}

std::expected<std::pair<QString, int>, QString> nameAndEdge(const QJsonObject& args, bool withEdge) {
    const QJsonValue name = args.value("name");
    if (!name.isString() || name.toString().isEmpty()) return std::unexpected(QStringLiteral("\"name\" must be a non-empty string"));
    if (!withEdge) return std::pair{name.toString(), 0};
    // A missing edge, or one that is not a number, reads as 0 and is refused; the range is tested
    // before the cast to int.
    const double edge = args.value("edge").toDouble(0);
    if (edge < 1 || edge > kMaxEdge || edge != static_cast<int>(edge))
        return std::unexpected(QStringLiteral("\"edge\" must be a whole number from 1 to %1").arg(kMaxEdge));
    return std::pair{name.toString(), static_cast<int>(edge)};
}

}  // namespace

QString Thumbnails::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/thumbnails");
}

// Inside the cache folder, yet not counted in its size cap: trimming looks only at .thumb files
// directly in that folder.
QString Thumbnails::defaultDownloads() { return defaultFolder() + QStringLiteral("/downloads"); }

// The pool is borrowed from the caller and must outlive this object.
Thumbnails::Thumbnails(const QString& folder, const QString& downloads, qint64 capBytes, QThreadPool& workers,
                       QObject* parent)
    : QObject(parent), cache_(folder, capBytes), downloads_(downloads), workers_(workers) {
    QDir().mkpath(downloads_);
}

QString Thumbnails::downloadOf(const QString& name) const {
    // The digest makes 64 hex digits of any name, so slashes or dots in it never reach the path.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    return downloads_ + QStringLiteral("/") + QString::fromLatin1(digest) + QStringLiteral(".object");
}

std::expected<QJsonValue, QString> Thumbnails::run(const QString& operation, const QString& argsJson) {
    const QJsonDocument document = QJsonDocument::fromJson(argsJson.toUtf8());
    if (!document.isObject()) return std::unexpected(QStringLiteral("%1 needs its arguments as a JSON object").arg(operation));
    const bool withEdge = operation == QStringLiteral("lookup") || operation == QStringLiteral("make");
    const auto args = nameAndEdge(document.object(), withEdge);
    if (!args) return std::unexpected(args.error());
    const auto& [name, edge] = *args;
    if (operation == QStringLiteral("lookup")) {
        if (auto cached = cache_.get(cacheName(name, edge))) return QJsonObject{{"url", dataUrl(*cached)}};
        return QJsonObject{{"path", QDir::toNativeSeparators(downloadOf(name))}};
    }
    if (operation == QStringLiteral("make")) return make(name, edge);
    if (operation == QStringLiteral("text")) return text(name);
    if (operation == QStringLiteral("discard")) {
        QFile::remove(downloadOf(name));
        return QJsonValue(QJsonValue::Null);
    }
    return std::unexpected(QStringLiteral("unknown thumbnails operation: %1").arg(operation));
}

std::expected<QJsonValue, QString> Thumbnails::make(const QString& name, int edge) {
    const QString download = downloadOf(name);
    if (!QFileInfo(download).isFile()) return std::unexpected(QStringLiteral("the object was not downloaded"));
    auto encoded = encodeSmall(download, edge);
    // Removed before the error is looked at, so a picture that cannot be shown leaves no download
    // behind.
    QFile::remove(download);
    if (!encoded) return std::unexpected(encoded.error());
    // A cache that cannot be written costs a fetch next time, nothing more.
    cache_.put(cacheName(name, edge), *encoded);
    return QJsonObject{{"url", dataUrl(*encoded)}};
}

std::expected<QJsonValue, QString> Thumbnails::text(const QString& name) {
    QFile file(downloadOf(name));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return std::unexpected(QStringLiteral("the object was not downloaded"));
    // Only the first 64 KiB are read, however large the object.
    const QByteArray bytes = file.read(kTextBytes);
    file.close();
    file.remove();
    // A cut in the middle of a character shows as one replacement character.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return QJsonValue(QString(decoder(bytes)));
}

void Thumbnails::invoke(int callId, const QString& operation, const QString& argsJson) {
    // The job holds this object, which therefore has to live until its jobs have ended.
    workers_.start([this, callId, operation, argsJson] { replyLater(this, callId, run(operation, argsJson)); });
}

}  // namespace skiff::shell
