#include "extensions/image_prep.hpp"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryFile>
#include <QTransform>

#include "extensions/animated_webp.hpp"
#include "extensions/heif_reader.hpp"
#include "extensions/image_header.hpp"
#include "extensions/image_metadata.hpp"
#include "extensions/webp_writer.hpp"

#include <algorithm>
#include <cmath>

namespace skiff::shell {
namespace {

// The quality a JPEG or WebP keeps when it is only scaled down.
constexpr int kScaledQuality = 90;
// JPEGs up to this many pixels get Huffman tables made for them (a few percent
// smaller); libjpeg then holds every coefficient of the picture at once, up to
// kOptimizedJpegBytesPerPixel (no subsampling, 2 bytes a coefficient).
constexpr qint64 kOptimizedJpegPixels = 16'000'000;
constexpr qint64 kOptimizedJpegBytesPerPixel = 6;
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
    bytes += pixelsOf(header.size) * header.decoderBytesPerPixel;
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

// The picture decoded into `stored` (scaled while decoding where the reader
// can) and turned upright; libheif turns HEIF pictures itself.
std::expected<QImage, QString> decode(const QString& source, const QString& kind, const PictureHeader& header, QSize stored,
                                      int orientation) {
    QImage image;
    if (kind == QStringLiteral("heif")) {
        auto decoded = decodeHeif(source);
        if (!decoded) return std::unexpected(decoded.error());
        image = std::move(*decoded);
    } else {
        QImageReader reader(source, qtFormatOf(kind));
        reader.setAutoTransform(false);  // turned below, by the orientation exiv2 finds wherever the EXIF stands
        if (header.size != stored) reader.setScaledSize(stored);
        image = reader.read();
        if (image.isNull()) return std::unexpected(QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
    }
    if (image.size() != stored) image = image.scaled(stored, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return upright(std::move(image), orientation);
}

// How the new file is encoded.
struct Encoding {
    QString kind;  // "jpg", "png" or "webp"
    int quality = kScaledQuality;
    PngCompression png = PngCompression::None;
    bool optimizedJpeg = false;
};

std::expected<void, QString> write(QImage image, const Encoding& encoding, const QString& target) {
    if (encoding.kind == QStringLiteral("webp")) return writeWebP(std::move(image), encoding.quality, target);
    if (encoding.kind == QStringLiteral("png") && encoding.png != PngCompression::None) return writePng(image, encoding.png, target);
    if (encoding.kind == QStringLiteral("jpg") && image.hasAlphaChannel()) {
        // JPEG has no transparency: what shows through is white, as on a page.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.setColorSpace(image.colorSpace());
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = std::move(flat);
    }
    QImageWriter writer(target, qtFormatOf(encoding.kind));
    writer.setQuality(encoding.quality);
    writer.setOptimizedWrite(encoding.optimizedJpeg);
    if (!writer.write(image))
        return std::unexpected(QStringLiteral("the picture cannot be written: %1").arg(writer.errorString()));
    return {};
}

// A copy of the original, the user's own to edit even when the original is read-only.
std::expected<void, QString> copyOriginal(const QString& source, const QString& target, bool strip) {
    QFile::remove(target);
    const bool copied =
        QFile::copy(source, target) && QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!copied) return std::unexpected(QStringLiteral("the picture cannot be copied"));
    return strip ? stripMetadata(target) : std::expected<void, QString>{};
}

std::unexpected<PrepareFailure> failed(const QString& message) { return std::unexpected(PrepareFailure{message, {}}); }

// Whether the options are met by writing the animation anew as an animated
// WebP, frame by frame: a WebP converted or scaled, a GIF converted (scaled
// too, then), since no GIF or APNG is written.
bool rewritesAsWebP(const QString& kind, const PictureHeader& header, const ImageOptions& options) {
    if (kind == QStringLiteral("webp")) return options.webpQuality || boundedSize(header.size, options) != header.size;
    return kind == QStringLiteral("gif") && options.webpQuality;
}

// What of `options` an animation cannot keep its frames through. exiv2
// rewrites a PNG's or a WebP's metadata chunks and keeps every frame; it
// writes no GIF (one written anew as WebP keeps none). Compression and the
// watermark decode one frame only.
QStringList leftOutOfAnimation(const QString& kind, const PictureHeader& header, const ImageOptions& options) {
    const bool rewritten = rewritesAsWebP(kind, header, options);
    QStringList out;
    if (options.stripMetadata && kind == QStringLiteral("gif") && !rewritten) out << QStringLiteral("stripMetadata");
    if (boundedSize(header.size, options) != header.size && !rewritten) out << QStringLiteral("scale");
    if (options.webpQuality && !rewritten) out << QStringLiteral("webp");
    if (kind == QStringLiteral("png") && options.png != PngCompression::None) out << QStringLiteral("compress");
    if (options.watermark && watermarkApplies(*options.watermark, header.size)) out << QStringLiteral("watermark");
    return out;
}

// An animation goes with all its frames: written anew as an animated WebP
// where that meets the options, else with its metadata removed when asked
// and possible; whatever else is left out.
std::expected<std::optional<PreparedImage>, PrepareFailure> prepareAnimation(
    const QString& source, const QString& kind, const PictureHeader& header, const ImageOptions& options, const QString& folder) {
    if (rewritesAsWebP(kind, header, options)) {
        const QSize size = boundedSize(header.size, options);
        if (pixelsOf(header.size) * kAnimationSourceBytesPerPixel + pixelsOf(size) * kAnimationTargetBytesPerPixel > kPictureBudget)
            return std::unexpected(PrepareFailure{
                QStringLiteral("the picture is too large to prepare: %1 x %2 pixels").arg(header.size.width()).arg(header.size.height()),
                header.size});
        const auto target = newFile(folder, QStringLiteral("webp"));
        if (!target) return failed(target.error());
        std::expected<void, QString> done =
            writeAnimatedWebP(source, kind, size, options.webpQuality.value_or(kScaledQuality), *target);
        // A GIF's few metadata blocks are not carried over; a WebP's EXIF and XMP are, unless they are to go.
        if (done && kind == QStringLiteral("webp") && !options.stripMetadata) done = copyMetadata(source, *target);
        if (!done) {
            QFile::remove(*target);
            return failed(done.error());
        }
        return PreparedImage{*target, QFileInfo(*target).size(), QFileInfo(source).size(), QStringLiteral("webp"),
                             QStringLiteral("image/webp"), kind != QStringLiteral("webp")};
    }
    if (!options.stripMetadata || kind == QStringLiteral("gif")) return std::nullopt;
    const auto target = newFile(folder, kind);
    if (!target) return failed(target.error());
    if (const auto copied = copyOriginal(source, *target, true); !copied) {
        QFile::remove(*target);
        return failed(copied.error());
    }
    return PreparedImage{*target, QFileInfo(*target).size(), QFileInfo(source).size(), kind, mediaTypeOf(kind)};
}

}  // namespace

QString pictureKind(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray head = file.read(12);
    if (head.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
    if (head.startsWith("\x89PNG\r\n\x1A\n")) return QStringLiteral("png");
    if (head.size() == 12 && head.startsWith("RIFF") && head.mid(8) == "WEBP") return QStringLiteral("webp");
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return QStringLiteral("gif");
    file.seek(0);
    if (isHeif(file.read(64))) return QStringLiteral("heif");
    return {};
}

std::expected<std::optional<PreparedImage>, PrepareFailure> prepareImage(
    const QString& source, const ImageOptions& options, const QString& folder) {
    const QFileInfo info(source);
    if (!info.isFile()) return failed(QStringLiteral("no such file: %1").arg(source));
    const QString kind = pictureKind(source);
    const bool heif = kind == QStringLiteral("heif");
    if (kind.isEmpty() || (heif && options.heifAs.isEmpty())) return std::nullopt;
    // GIFs are only looked at for their frames: a still one goes as it is.
    if (kind == QStringLiteral("gif")) {
        const auto header = readPictureHeader(source, kind);
        if (!header) return failed(header.error());
        return header->animated ? prepareAnimation(source, kind, *header, options, folder) : std::nullopt;
    }
    const bool scaling = options.maxWidth > 0 || options.maxHeight > 0;
    const bool converting = options.webpQuality.has_value();
    const bool compressing =
        (kind == QStringLiteral("jpg") && options.jpegQuality) || (kind == QStringLiteral("png") && options.png != PngCompression::None);
    const bool pixelsMayChange = scaling || converting || compressing || heif || options.watermark;
    // Nothing asked of this kind of picture: it goes as it is, unread.
    if (!pixelsMayChange && !options.stripMetadata) return std::nullopt;
    const auto header = heif ? readHeifHeader(source) : readPictureHeader(source, kind);
    if (!header) return failed(header.error());
    if (header->animated) return prepareAnimation(source, kind, *header, options, folder);
    // The orientation only matters once the pixels are to be touched; metadata
    // exiv2 cannot read turns nothing (the decoder still judges the picture).
    // libheif hands HEIF pictures over already turned.
    const int orientation = pixelsMayChange && !heif ? orientationOf(source).value_or(1) : 1;
    const QSize shown = turnsAQuarter(orientation) ? header->size.transposed() : header->size;
    const QSize wanted = boundedSize(shown, options);
    const bool marking = options.watermark && watermarkApplies(*options.watermark, wanted);
    const bool reencode = converting || heif || compressing || marking || wanted != shown;
    if (!reencode && !options.stripMetadata) return std::nullopt;
    // Only compression: the original stays a candidate, and the smaller file goes.
    const bool originalMayGo = !converting && !heif && !marking && wanted == shown;

    Encoding encoding;
    encoding.kind = converting ? QStringLiteral("webp") : heif ? options.heifAs : kind;
    if (encoding.kind == QStringLiteral("webp")) encoding.quality = options.webpQuality.value_or(kScaledQuality);
    if (encoding.kind == QStringLiteral("jpg")) encoding.quality = options.jpegQuality.value_or(kScaledQuality);
    if (encoding.kind == QStringLiteral("png")) encoding.png = options.png;

    const QSize stored = turnsAQuarter(orientation) ? wanted.transposed() : wanted;
    // JPEGs decode into a format the watermark draws on in place; others are copied first.
    qint64 workBytes = marking && kind != QStringLiteral("jpg") ? pixelsOf(stored) * 4 : 0;
    if (encoding.kind == QStringLiteral("webp") && encoding.quality >= kLosslessQuality)
        workBytes += pixelsOf(stored) * kLosslessBytesPerPixel;
    if (encoding.png == PngCompression::Palette) workBytes += pixelsOf(stored) * kPaletteBytesPerPixel;
    if (encoding.png == PngCompression::Lossless) workBytes += pixelsOf(stored) * 4;
    encoding.optimizedJpeg = encoding.kind == QStringLiteral("jpg") && pixelsOf(stored) <= kOptimizedJpegPixels;
    if (encoding.optimizedJpeg) workBytes += pixelsOf(stored) * kOptimizedJpegBytesPerPixel;
    if (reencode && (!decodeFitsLimit(*header, kind, stored, turnsAQuarter(orientation)) ||
                     peakBytes(*header, kind, stored, turnsAQuarter(orientation)) + workBytes > kPictureBudget))
        return std::unexpected(PrepareFailure{
            QStringLiteral("the picture is too large to prepare: %1 x %2 pixels").arg(shown.width()).arg(shown.height()), shown});

    const auto target = newFile(folder, encoding.kind);
    if (!target) return failed(target.error());
    const auto giveUp = [&](const QString& message) {
        QFile::remove(*target);
        return failed(message);
    };

    if (reencode) {
        auto image = decode(source, kind, *header, stored, orientation);
        if (!image) return giveUp(image.error());
        if (marking) {
            const auto marked = drawWatermark(*image, *options.watermark);
            if (!marked) return giveUp(marked.error());
        }
        std::expected<void, QString> done = write(std::move(*image), encoding, *target);
        // The new file holds the pixels only: the metadata goes back unless it is to be removed.
        if (done) done = options.stripMetadata ? stripMetadata(*target) : copyMetadata(source, *target);
        if (!done) return giveUp(done.error());
        if (!originalMayGo)
            return PreparedImage{*target, QFileInfo(*target).size(), info.size(), encoding.kind, mediaTypeOf(encoding.kind),
                                 encoding.kind != kind};
    }

    // The original, its metadata removed when asked, unless the compressed file is smaller.
    const qint64 compressedSize = reencode ? QFileInfo(*target).size() : -1;
    if (reencode && !options.stripMetadata) {
        if (compressedSize < info.size())
            return PreparedImage{*target, compressedSize, info.size(), kind, mediaTypeOf(kind)};
        QFile::remove(*target);
        return std::nullopt;
    }
    const auto original = reencode ? newFile(folder, kind) : target;
    if (!original) return giveUp(original.error());
    if (const auto copied = copyOriginal(source, *original, options.stripMetadata); !copied) {
        QFile::remove(*original);
        return giveUp(copied.error());
    }
    QString kept = *original;
    if (reencode) {
        const bool compressedWins = compressedSize < QFileInfo(*original).size();
        QFile::remove(compressedWins ? *original : *target);
        kept = compressedWins ? *target : *original;
    }
    return PreparedImage{kept, QFileInfo(kept).size(), info.size(), kind, mediaTypeOf(kind)};
}

bool decodeFitsLimit(const PictureHeader& header, const QString& kind, QSize target, bool turned) {
    return pixelsOf(header.size) <= kMaxScaledSourcePixels && peakBytes(header, kind, target, turned) <= kPictureBudget;
}

QStringList optionsLeftOut(const QString& source, const ImageOptions& options) {
    const QString kind = pictureKind(source);
    if (kind != QStringLiteral("png") && kind != QStringLiteral("webp") && kind != QStringLiteral("gif")) return {};
    const auto header = readPictureHeader(source, kind);
    if (!header || !header->animated) return {};
    return leftOutOfAnimation(kind, *header, options);
}

}  // namespace skiff::shell
