// What a picture file declares about itself, read from its structure alone
// before any decoder sees it: a PNG's chunks must fit in the file, a JPEG's
// segments up to its frame header, a WebP's RIFF chunks, a GIF's blocks. A damaged or
// lying file is refused here, cheaply, instead of inside a decoder that
// would first allocate whatever the file claims.
#pragma once

#include <QSize>
#include <QString>

#include <expected>

namespace skiff::shell {

struct PictureHeader {
    QSize size;                    // as stored, before any EXIF orientation
    int bytesPerPixel = 4;         // of the picture Qt decodes it into
    bool progressiveJpeg = false;  // libjpeg then holds every coefficient of the picture at once
    double samplesPerPixel = 0;    // JPEG: colour samples a pixel carries, after subsampling
    int decoderBytesPerPixel = 0;  // what the decoder holds besides the picture it hands over
    bool animated = false;         // an APNG (acTL chunk), an animated WebP, a GIF of more than one frame
};

// `kind` is what pictureKind answers: "jpg", "png", "webp" or "gif".
std::expected<PictureHeader, QString> readPictureHeader(const QString& path, const QString& kind);

}  // namespace skiff::shell
