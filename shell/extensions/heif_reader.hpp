// HEIF pictures (HEIC from phones, AVIF) read with libheif: the container's
// structure and size first, without decoding, then the primary picture
// decoded to 8-bit RGB(A) with its rotation, mirroring and crop applied.
#pragma once

#include <QImage>
#include <QString>

#include <expected>

#include "extensions/image_header.hpp"

namespace skiff::shell {

// Whether the file's first bytes show a HEIF picture libheif can read.
bool isHeif(const QByteArray& head);

// The primary picture's size as it shows (already turned), read from the container.
std::expected<PictureHeader, QString> readHeifHeader(const QString& path);

// The primary picture decoded, upright, with its colour profile.
std::expected<QImage, QString> decodeHeif(const QString& path);

}  // namespace skiff::shell
