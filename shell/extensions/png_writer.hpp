// PNG written with libpng at its strongest compression (zlib level 9, every
// row filter tried), either keeping every pixel or reduced to a palette of at
// most 256 colours with libimagequant, which suits screenshots.
#pragma once

#include <QImage>
#include <QString>

#include <expected>

namespace skiff::shell {

enum class PngCompression { None, Lossless, Palette };

// What palette reduction holds besides the picture, per pixel: the RGBA copy
// it reads, the indexes it writes and libimagequant's dithering rows.
inline constexpr qint64 kPaletteBytesPerPixel = 24;

// Encodes `image` into the file `target`. Lossless keeps 16-bit channels and
// an existing palette as they are; Palette maps the pixels to at most 256
// colours (transparency kept).
std::expected<void, QString> writePng(const QImage& image, PngCompression mode, const QString& target);

}  // namespace skiff::shell
