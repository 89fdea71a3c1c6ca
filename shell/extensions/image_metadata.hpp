// Metadata of an image file edited in place with exiv2: the picture's bytes
// are never decoded or encoded again, only the metadata segments change.
#pragma once

#include <QString>

#include <expected>

namespace skiff::shell {

// The EXIF orientation (1..8; 1 when the file has none), wherever the EXIF
// stands among the file's other metadata.
std::expected<int, QString> orientationOf(const QString& path);

// Removes EXIF, XMP, IPTC and the comment from a JPEG, PNG or WebP file. A
// rotated picture keeps its EXIF Orientation tag alone, so that it still shows
// upright without its pixels being encoded again.
std::expected<void, QString> stripMetadata(const QString& path);

// Gives `target` the EXIF, XMP and IPTC of `source`, with the orientation set
// to upright: `target` holds the same picture already turned, encoded anew.
std::expected<void, QString> copyMetadata(const QString& source, const QString& target);

}  // namespace skiff::shell
