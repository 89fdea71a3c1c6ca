#include "extensions/webp_writer.hpp"

#include <QColorSpace>
#include <QFile>

#include "extensions/webp_handles.hpp"

namespace skiff::shell {
namespace {

// Above this many pixels a faster method, without the token buffer that
// method 4 keeps for the whole picture: the file grows by about 2%.
constexpr qint64 kCarefulMethodPixels = 16'000'000;

std::unexpected<QString> failure(const QString& why) {
    return std::unexpected(QStringLiteral("the picture cannot be written as WebP: %1").arg(why));
}

// The encoded picture, with its colour profile when it has one.
std::expected<QByteArray, QString> withProfile(const WebPMemoryWriter& encoded, const QColorSpace& colorSpace) {
    const auto* bytes = reinterpret_cast<const char*>(encoded.mem);
    if (!colorSpace.isValid()) return QByteArray(bytes, qsizetype(encoded.size));
    const QByteArray profile = colorSpace.iccProfile();
    const HeldMux mux(WebPMuxNew());
    const WebPData image{encoded.mem, encoded.size};
    const WebPData icc{reinterpret_cast<const uint8_t*>(profile.constData()), size_t(profile.size())};
    WebPData assembled{};
    if (!mux || WebPMuxSetImage(mux.get(), &image, 0) != WEBP_MUX_OK || WebPMuxSetChunk(mux.get(), "ICCP", &icc, 0) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        return failure(QStringLiteral("the colour profile cannot be added"));
    QByteArray out(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
    WebPDataClear(&assembled);
    return out;
}

}  // namespace

std::expected<void, QString> writeWebP(QImage image, int quality, const QString& target) {
    if (image.width() > WEBP_MAX_DIMENSION || image.height() > WEBP_MAX_DIMENSION)
        return failure(QStringLiteral("WebP holds at most %1 pixels a side").arg(WEBP_MAX_DIMENSION));
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return failure(QStringLiteral("libwebp does not match its headers"));
    // Quality 100 keeps every pixel: lossless WebP, at libwebp's usual effort.
    const bool lossless = quality >= kLosslessQuality;
    config.lossless = lossless ? 1 : 0;
    config.quality = lossless ? 75.0f : float(quality);
    config.method = qint64(image.width()) * image.height() > kCarefulMethodPixels ? 2 : 4;
    const HeldPicture held(&picture);
    picture.width = image.width();
    picture.height = image.height();
    // Lossy encoding works on YUV planes, made straight from the pixels; lossless on ARGB.
    picture.use_argb = lossless ? 1 : 0;

    const bool alpha = image.hasAlphaChannel();
    // In place for the usual 32-bit pixels: only the channel order changes.
    image.convertTo(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    const bool imported = alpha ? WebPPictureImportRGBA(&picture, image.constBits(), int(image.bytesPerLine()))
                                : WebPPictureImportRGBX(&picture, image.constBits(), int(image.bytesPerLine()));
    const QColorSpace colorSpace = image.colorSpace();
    image = QImage();
    if (!imported) return failure(QStringLiteral("out of memory"));

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    const HeldMemoryWriter written(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture)) return failure(QStringLiteral("libwebp error %1").arg(int(picture.error_code)));

    const auto bytes = withProfile(writer, colorSpace);
    if (!bytes) return std::unexpected(bytes.error());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.flush())
        return failure(file.errorString());
    return {};
}

}  // namespace skiff::shell
