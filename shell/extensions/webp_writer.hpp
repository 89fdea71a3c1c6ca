// WebP written with libwebp itself rather than through Qt's plug-in, which
// keeps three copies of the picture (RGB, ARGB, YUV) besides the one it is
// given: here the pixels go straight into the encoder's planes and are let go
// before encoding, so a photo takes about a third of the memory.
#pragma once

#include <QImage>
#include <QString>

#include <expected>

namespace skiff::shell {

// The quality that writes lossless WebP.
inline constexpr int kLosslessQuality = 100;
// What lossless encoding holds besides the picture, per pixel (22 measured at
// 12 megapixels, methods 2 and 4): its ARGB copy, the hash chain and the
// backward references it searches.
inline constexpr qint64 kLosslessBytesPerPixel = 24;

// Encodes `image` at `quality` (1..100) into the file `target`, with the
// picture's colour profile. The image is consumed: pass it with std::move so
// that its pixels are freed as soon as the encoder has taken them.
std::expected<void, QString> writeWebP(QImage image, int quality, const QString& target);

}  // namespace skiff::shell
