// Prepares one picture for upload: its metadata removed, scaled down to fit a
// box, watermarked, compressed, or converted to WebP (HEIF pictures to JPEG or
// WebP), written to a new file; the original is never touched. Blocking work:
// run it off the GUI thread.
//
// Nothing decodes a file before its structure has been checked, and a picture
// whose decoding would take more memory than a picture may have (256 MiB:
// about 67 megapixels at full size) is refused for its size. Removing the
// metadata alone never decodes the picture.
#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include "extensions/image_header.hpp"
#include "extensions/png_writer.hpp"
#include "extensions/watermark.hpp"

#include <expected>
#include <optional>

namespace skiff::shell {

// The most memory the pictures of one step may take together.
inline constexpr int kPictureBudgetMb = 256;

struct ImageOptions {
    bool stripMetadata = false;
    int maxWidth = 0;   // 0: no limit
    int maxHeight = 0;  // 0: no limit
    std::optional<int> webpQuality;  // 1..100; absent: the format stays
    std::optional<int> jpegQuality;  // 1..100: JPEGs encoded anew at this quality; absent: only when they change
    PngCompression png = PngCompression::None;
    QString heifAs;                  // "jpg" or "webp": HEIF pictures converted; empty: they go as they are
    std::optional<Watermark> watermark;
};

struct PreparedImage {
    QString path;       // the new file, in the work folder
    qint64 size = 0;
    qint64 originalSize = 0;
    QString extension;  // "jpg", "png" or "webp", without the dot
    QString mediaType;
    bool converted = false;  // in another format than the original: its name takes the new extension
};

// Why a picture was not prepared.
struct PrepareFailure {
    QString message;
    QSize tooLarge;  // when refused for its size: that size as the picture shows; empty otherwise
};

// The kind of picture the file's first bytes show: "jpg", "png", "webp",
// "gif", "heif" (HEIC, HEIF or AVIF), or empty for anything else.
QString pictureKind(const QString& path);

// The prepared copy, written into `folder`; nullopt when there is nothing to
// do (not a picture of those kinds, or already as asked), so the file goes as
// it is. Compression alone never sends a bigger file: when the new encoding is
// not smaller, the original goes (without its metadata, when so asked).
// An animation (APNG, animated WebP, GIF of several frames) is never
// flattened: a WebP converted or scaled, or a GIF converted, is written anew
// frame by frame as an animated WebP; options that would keep only one frame
// are left out.
std::expected<std::optional<PreparedImage>, PrepareFailure> prepareImage(
    const QString& source, const ImageOptions& options, const QString& folder);

// Whether decoding the picture `header` describes into `target` pixels (as
// stored; `turned` when it is turned a quarter too) keeps within the picture
// limit. Thumbnails and previews are held to it as well as uploads.
bool decodeFitsLimit(const PictureHeader& header, const QString& kind, QSize target, bool turned);

// The options, as `images.prepare` names them ("stripMetadata", "scale",
// "webp", "compress", "watermark"), that prepareImage leaves out of this
// picture because it is an animation; empty for any other picture.
QStringList optionsLeftOut(const QString& source, const ImageOptions& options);

}  // namespace skiff::shell
