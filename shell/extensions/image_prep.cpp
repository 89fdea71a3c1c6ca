#include "extensions/image_prep.hpp"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

#include "extensions/image_metadata.hpp"

namespace skiff::shell {
namespace {

// The quality a JPEG or WebP keeps when it is only scaled down.
constexpr int kScaledQuality = 90;

QString mediaTypeOf(const QString& kind) {
    return kind == QStringLiteral("jpg") ? QStringLiteral("image/jpeg") : QStringLiteral("image/") + kind;
}

QByteArray qtFormatOf(const QString& kind) {
    return kind == QStringLiteral("jpg") ? QByteArrayLiteral("jpeg") : kind.toLatin1();
}

// A new empty file in the work folder, kept after the object goes.
std::expected<QString, QString> newFile(const QString& folder, const QString& extension) {
    QTemporaryFile file(folder + QStringLiteral("/XXXXXXXX.") + extension);
    file.setAutoRemove(false);
    if (!file.open())
        return std::unexpected(QStringLiteral("no temporary file can be made in %1: %2").arg(folder, file.errorString()));
    return file.fileName();
}

// The picture's size as it shows, after its EXIF orientation.
QSize shownSize(QImageReader& reader) {
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    return size;
}

QSize boundedSize(QSize size, const ImageOptions& options) {
    const QSize box(options.maxWidth > 0 ? options.maxWidth : size.width(),
                    options.maxHeight > 0 ? options.maxHeight : size.height());
    if (size.width() <= box.width() && size.height() <= box.height()) return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::expected<void, QString> encode(QImageReader& reader, QSize size, const QString& kind, int quality,
                                    const QString& target) {
    QImage image = reader.read();
    if (image.isNull()) return std::unexpected(QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
    if (image.size() != size) image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImageWriter writer(target, qtFormatOf(kind));
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::unexpected(QStringLiteral("the picture cannot be written: %1").arg(writer.errorString()));
    return {};
}

}  // namespace

QString pictureKind(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(12);
    if (head.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
    if (head.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("png");
    if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8) == "WEBP") return QStringLiteral("webp");
    return {};
}

std::expected<std::optional<PreparedImage>, QString> prepareImage(
    const QString& source, const ImageOptions& options, const QString& folder) {
    const QFileInfo info(source);
    if (!info.isFile()) return std::unexpected(QStringLiteral("no such file: %1").arg(source));
    const QString kind = pictureKind(source);
    if (kind.isEmpty()) return std::nullopt;

    QImageReader reader(source, qtFormatOf(kind));
    reader.setAutoTransform(true);
    const QSize shown = shownSize(reader);
    if (!shown.isValid()) return std::unexpected(QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
    const QSize wanted = boundedSize(shown, options);
    const bool reencode = options.webpQuality.has_value() || wanted != shown;
    if (!reencode && !options.stripMetadata) return std::nullopt;

    const QString outKind = options.webpQuality ? QStringLiteral("webp") : kind;
    if (reencode && !QImageWriter::supportedImageFormats().contains(qtFormatOf(outKind)))
        return std::unexpected(QStringLiteral("no %1 encoder is installed").arg(outKind));
    const auto target = newFile(folder, outKind);
    if (!target) return std::unexpected(target.error());

    std::expected<void, QString> done;
    if (reencode) {
        done = encode(reader, wanted, outKind, options.webpQuality.value_or(kScaledQuality), *target);
        // The new file holds the pixels only: the metadata goes back unless it is to be removed.
        if (done) done = options.stripMetadata ? stripMetadata(*target) : copyMetadata(source, *target);
    } else {
        QFile::remove(*target);
        // The copy is the user's own to edit, even when the original is read-only.
        const bool copied = QFile::copy(source, *target) &&
                            QFile::setPermissions(*target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        done = copied ? stripMetadata(*target) : std::unexpected(QStringLiteral("the picture cannot be copied"));
    }
    if (!done) {
        QFile::remove(*target);
        return std::unexpected(done.error());
    }
    return PreparedImage{*target, QFileInfo(*target).size(), info.size(), outKind, mediaTypeOf(outKind)};
}

}  // namespace skiff::shell
