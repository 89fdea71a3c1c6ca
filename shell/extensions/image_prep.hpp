// Prepares one picture for upload: its metadata removed, scaled down to fit a
// box, or converted to WebP, written to a new file; the original is never
// touched. Blocking work: run it off the GUI thread.
#pragma once

#include <QString>

#include <expected>
#include <optional>

namespace skiff::shell {

struct ImageOptions {
    bool stripMetadata = false;
    int maxWidth = 0;   // 0: no limit
    int maxHeight = 0;  // 0: no limit
    std::optional<int> webpQuality;  // 1..100; absent: the format stays
};

struct PreparedImage {
    QString path;       // the new file, in the work folder
    qint64 size = 0;
    qint64 originalSize = 0;
    QString extension;  // "jpg", "png" or "webp", without the dot
    QString mediaType;
};

// The kind of picture the file's first bytes show: "jpg", "png", "webp", or
// empty for anything else.
QString pictureKind(const QString& path);

// The prepared copy, written into `folder`; nullopt when there is nothing to
// do (not a JPEG, PNG or WebP, or already as asked), so the file goes as it is.
std::expected<std::optional<PreparedImage>, QString> prepareImage(
    const QString& source, const ImageOptions& options, const QString& folder);

}  // namespace skiff::shell
