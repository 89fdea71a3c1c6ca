// Animations written as animated WebP with libwebp's animation encoder
// (WebPAnimEncoder), every frame kept with its timing: the frames of an
// animated WebP (read with libwebpdemux's WebPAnimDecoder) or of a GIF (read
// with Qt's reader), each a whole canvas, scaled to the size asked. One frame
// is decoded at a time; the encoder keeps only what it needs to compare the
// next one with.
#pragma once

#include <QSize>
#include <QString>

#include <expected>

namespace skiff::shell {

// What the work holds per pixel of the source's canvas (the decoder's two
// canvases, the frame handed over) and per pixel of the new canvas (the
// scaled frame, the encoder's previous and current canvases and the
// candidate frames it tries), besides the encoded frames.
inline constexpr qint64 kAnimationSourceBytesPerPixel = 16;
inline constexpr qint64 kAnimationTargetBytesPerPixel = 48;

// `kind` is "webp" or "gif"; `size` the new canvas; `quality` 1..100 (100: lossless).
std::expected<void, QString> writeAnimatedWebP(const QString& source, const QString& kind, QSize size, int quality,
                                               const QString& target);

}  // namespace skiff::shell
