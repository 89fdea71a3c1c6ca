#include "extensions/image_prep.hpp"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QTransform>

#include "extensions/image_header.hpp"
#include "extensions/image_metadata.hpp"
#include "extensions/webp_writer.hpp"

#include <algorithm>
#include <cmath>

namespace skiff::shell {
namespace {

// The quality a JPEG or WebP keeps when it is only scaled down.
constexpr int kScaledQuality = 90;
// The most memory the pictures a step holds at once may take.
constexpr qint64 kPictureBudget = qint64(kPictureBudgetMb) << 20;
// A JPEG decoded already scaled still has every block of it read: beyond this
// many pixels that alone takes many seconds.
constexpr qint64 kMaxScaledSourcePixels = 256LL << 20;

QString mediaTypeOf(const QString& kind) {
    return kind == QStringLiteral("jpg") ? QStringLiteral("image/jpeg") : QStringLiteral("image/") + kind;
}

QByteArray qtFormatOf(const QString& kind) {
    return kind == QStringLiteral("jpg") ? QByteArrayLiteral("jpeg") : kind.toLatin1();
}

qint64 pixelsOf(QSize size) { return qint64(size.width()) * size.height(); }

// A new empty file in the work folder, kept after the object goes.
std::expected<QString, QString> newFile(const QString& folder, const QString& extension) {
    QTemporaryFile file(folder + QStringLiteral("/XXXXXXXX.") + extension);
    file.setAutoRemove(false);
    if (!file.open())
        return std::unexpected(QStringLiteral("no temporary file can be made in %1: %2").arg(folder, file.errorString()));
    return file.fileName();
}

// EXIF orientations 5 to 8 turn the picture a quarter.
bool turnsAQuarter(int orientation) { return orientation >= 5; }

QSize boundedSize(QSize size, const ImageOptions& options) {
    const QSize box(options.maxWidth > 0 ? options.maxWidth : size.width(),
                    options.maxHeight > 0 ? options.maxHeight : size.height());
    if (size.width() <= box.width() && size.height() <= box.height()) return size;
    return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// The size Qt's JPEG reader has libjpeg decode into when asked for `target`:
// the nearest M/8 of the whole at or above it.
QSize jpegDecodedSize(QSize stored, QSize target) {
    const double factor = std::min(double(stored.width()) / target.width(), double(stored.height()) / target.height());
    const int eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
    return QSize((stored.width() * eighths + 7) / 8, (stored.height() * eighths + 7) / 8);
}

// What decoding into `target` (as stored) holds at its peak: the decoded
// picture, its scaled and its turned copy, and a progressive JPEG's coefficients.
qint64 peakBytes(const PictureHeader& header, const QString& kind, QSize target, bool turned) {
    const QSize decoded = kind == QStringLiteral("jpg") ? jpegDecodedSize(header.size, target) : header.size;
    qint64 bytes = pixelsOf(decoded) * header.bytesPerPixel;
    if (decoded != target) bytes += pixelsOf(target) * header.bytesPerPixel;
    if (turned) bytes += pixelsOf(target) * header.bytesPerPixel;
    if (header.progressiveJpeg) bytes += qint64(double(pixelsOf(header.size)) * header.samplesPerPixel * 2);
    return bytes;
}

// The picture stored as EXIF `orientation` says, turned the way it shows.
QImage upright(QImage image, int orientation) {
    const bool mirror = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    const bool flip = orientation == 3 || orientation == 4 || orientation == 5 || orientation == 8;
    if (mirror || flip) image = std::move(image).mirrored(mirror, flip);
    if (turnsAQuarter(orientation)) image = image.transformed(QTransform().rotate(90));
    return image;
}

// Decodes into `stored` (scaled while decoding where the reader can), turns
// the picture upright and writes it as `kind`.
std::expected<void, QString> encode(QImageReader& reader, const PictureHeader& header, QSize stored, int orientation,
                                    const QString& kind, int quality, const QString& target) {
    if (header.size != stored) reader.setScaledSize(stored);
    QImage image = reader.read();
    if (image.isNull()) return std::unexpected(QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
    if (image.size() != stored) image = image.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = upright(std::move(image), orientation);
    if (kind == QStringLiteral("webp")) return writeWebP(std::move(image), quality, target);
    QImageWriter writer(target, qtFormatOf(kind));
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::unexpected(QStringLiteral("the picture cannot be written: %1").arg(writer.errorString()));
    return {};
}

std::unexpected<PrepareFailure> failed(const QString& message) { return std::unexpected(PrepareFailure{message, {}}); }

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

std::expected<std::optional<PreparedImage>, PrepareFailure> prepareImage(
    const QString& source, const ImageOptions& options, const QString& folder) {
    const QFileInfo info(source);
    if (!info.isFile()) return failed(QStringLiteral("no such file: %1").arg(source));
    const QString kind = pictureKind(source);
    if (kind.isEmpty()) return std::nullopt;
    const auto header = readPictureHeader(source, kind);
    if (!header) return failed(header.error());

    const bool scaling = options.maxWidth > 0 || options.maxHeight > 0;
    const bool converting = options.webpQuality.has_value();
    if (!scaling && !converting && !options.stripMetadata) return std::nullopt;
    // The orientation only matters once the pixels are to be touched; metadata
    // exiv2 cannot read turns nothing (the decoder still judges the picture).
    const int orientation = scaling || converting ? orientationOf(source).value_or(1) : 1;
    const QSize shown = turnsAQuarter(orientation) ? header->size.transposed() : header->size;
    const QSize wanted = boundedSize(shown, options);
    const bool reencode = converting || wanted != shown;
    if (!reencode && !options.stripMetadata) return std::nullopt;

    const QSize stored = turnsAQuarter(orientation) ? wanted.transposed() : wanted;
    const qint64 encoderBytes =
        options.webpQuality.value_or(0) >= kLosslessQuality ? pixelsOf(stored) * kLosslessBytesPerPixel : 0;
    if (reencode && (peakBytes(*header, kind, stored, turnsAQuarter(orientation)) + encoderBytes > kPictureBudget ||
                     pixelsOf(header->size) > kMaxScaledSourcePixels))
        return std::unexpected(PrepareFailure{
            QStringLiteral("the picture is too large to prepare: %1 x %2 pixels").arg(shown.width()).arg(shown.height()), shown});

    const QString outKind = converting ? QStringLiteral("webp") : kind;
    const auto target = newFile(folder, outKind);
    if (!target) return failed(target.error());

    std::expected<void, QString> done;
    if (reencode) {
        QImageReader reader(source, qtFormatOf(kind));
        reader.setAutoTransform(false);  // turned below, by the orientation exiv2 finds wherever the EXIF stands
        done = encode(reader, *header, stored, orientation, outKind, options.webpQuality.value_or(kScaledQuality), *target);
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
        return failed(done.error());
    }
    return PreparedImage{*target, QFileInfo(*target).size(), info.size(), outKind, mediaTypeOf(outKind)};
}

}  // namespace skiff::shell
