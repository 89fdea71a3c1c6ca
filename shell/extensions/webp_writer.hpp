// Lossy WebP written with libwebp itself rather than through Qt's plug-in,
// which keeps three copies of the picture (RGB, ARGB, YUV) besides the one it
// is given: here the pixels go straight into the encoder's YUV planes and are
// let go before encoding, so a photo takes about a third of the memory.
#pragma once

#include <QImage>
#include <QString>

#include <expected>

namespace skiff::shell {

// Encodes `image` at `quality` (1..100) into the file `target`, with the
// picture's colour profile. The image is consumed: pass it with std::move so
// that its pixels are freed as soon as the encoder has taken them.
std::expected<void, QString> writeWebP(QImage image, int quality, const QString& target);

}  // namespace skiff::shell
