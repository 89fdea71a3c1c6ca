/*
 * Turns an animation into WebP by passing whole frames from a reader to Encoder, which wraps
 * libwebp. writeAnimatedWebP picks fromGif or fromWebP; each creates an Encoder, checks started(),
 * calls add() per frame in playing order and ends with finish(). Time is counted in milliseconds
 * from the start of the animation, so a frame lasts until the next start, or until the end given
 * to finish(). The target is opened only once the whole result is in memory, so a failed
 * conversion leaves an existing target as it was.
 */
#include "extensions/animated_webp.hpp"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include "extensions/webp_handles.hpp"
#include "extensions/webp_writer.hpp"

namespace skiff::shell {
namespace {

// For trouble on the writing side: libwebp, memory, the size or the target file. A source that
// cannot be read gets its own wording in the readers.
std::unexpected<QString> failure(const QString& why) {
    return std::unexpected(QStringLiteral("the animation cannot be written as WebP: %1").arg(why));
}

// libwebp's animation encoder, given whole canvases one at a time.
class Encoder {
public:
    // A constructor cannot return an error, so a failure here leaves encoder_ null. Check
    // started() first: add() and finish() pass encoder_ on unchecked.
    Encoder(QSize size, int quality, int loops) : size_(size) {
        WebPAnimEncoderOptions options;
        if (!WebPConfigInit(&config_) || !WebPAnimEncoderOptionsInit(&options)) return;
        options.anim_params.loop_count = loops;
        const bool lossless = quality >= kLosslessQuality;
        config_.lossless = lossless ? 1 : 0;
        // In lossless mode libwebp takes this number as compression effort, not fidelity, so the
        // caller's quality is not passed on.
        config_.quality = lossless ? 75.0f : float(quality);
        encoder_.reset(WebPAnimEncoderNew(size.width(), size.height(), &options));
    }

    bool started() const { return encoder_ != nullptr; }

    // `startMs`: when the frame shows, from the start of the animation.
    std::expected<void, QString> add(QImage frame, int startMs) {
        // libwebp refuses a frame that differs in size from the encoder's canvas. The proportions
        // are ignored here; they are settled by whoever chose the size.
        if (frame.size() != size_) frame = frame.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        frame.convertTo(QImage::Format_RGBA8888);
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) return failure(QStringLiteral("libwebp does not match its headers"));
        const HeldPicture held(&picture);
        picture.width = size_.width();
        picture.height = size_.height();
        // Must be set before the import, which would otherwise convert the pixels to YUV and lose
        // detail even in a lossless file.
        picture.use_argb = 1;
        if (!WebPPictureImportRGBA(&picture, frame.constBits(), int(frame.bytesPerLine()))) return failure(QStringLiteral("out of memory"));
        if (!WebPAnimEncoderAdd(encoder_.get(), &picture, startMs, &config_)) return failure(error());
        return {};
    }

    // The file, the last frame showing until `endMs`.
    std::expected<QByteArray, QString> finish(int endMs) {
        WebPData assembled;
        WebPDataInit(&assembled);
        // The null frame adds no picture: it closes the last frame at endMs, and has to come
        // before assembling.
        if (!WebPAnimEncoderAdd(encoder_.get(), nullptr, endMs, nullptr) || !WebPAnimEncoderAssemble(encoder_.get(), &assembled))
            return failure(error());
        // Copied before WebPDataClear frees libwebp's buffer.
        QByteArray out(reinterpret_cast<const char*>(assembled.bytes), qsizetype(assembled.size));
        WebPDataClear(&assembled);
        return out;
    }

private:
    QString error() const { return QString::fromUtf8(WebPAnimEncoderGetError(encoder_.get())); }

    QSize size_;
    WebPConfig config_{};
    HeldAnimEncoder encoder_;
};

// An animated WebP's frames, each composed onto its canvas by libwebpdemux.
std::expected<QByteArray, QString> fromWebP(const QString& source, QSize size, int quality) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(QStringLiteral("the picture cannot be read: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    // Only points into `bytes`, which must therefore outlive the decoder.
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return failure(QStringLiteral("libwebp does not match its headers"));
    options.color_mode = MODE_RGBA;
    const HeldAnimDecoder decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info))
        return std::unexpected(QStringLiteral("the picture is damaged: its animation cannot be read"));
    Encoder encoder(size, quality, int(info.loop_count));
    if (!encoder.started()) return failure(QStringLiteral("out of memory"));
    int start = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        uint8_t* pixels = nullptr;
        int end = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &end))
            return std::unexpected(QStringLiteral("the picture is damaged: a frame cannot be read"));
        // The decoder draws the next frame on the same canvas: the encoder gets a copy.
        const QImage canvas(pixels, int(info.canvas_width), int(info.canvas_height), int(info.canvas_width) * 4, QImage::Format_RGBA8888);
        if (auto added = encoder.add(canvas.copy(), start); !added) return std::unexpected(added.error());
        // The decoder reports when a frame ends, the encoder wants when it starts. Frames of 100
        // and 50 ms come with ends 100 and 150: they are added at 0 and 100, and finish() gets
        // 150.
        start = end;
    }
    return encoder.finish(start);
}

// A GIF's frames as Qt composes them.
std::expected<QByteArray, QString> fromGif(const QString& source, QSize size, int quality) {
    QImageReader reader(source, "gif");
    // Qt's -1 is "for ever", WebP's 0.
    const int loops = reader.loopCount();
    Encoder encoder(size, quality, loops < 0 ? 0 : loops);
    if (!encoder.started()) return failure(QStringLiteral("out of memory"));
    int start = 0;
    int frames = 0;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read(), ++frames) {
        // Browsers show a frame without a delay for a tenth of a second; so does the copy.
        const int delay = reader.nextImageDelay() > 0 ? reader.nextImageDelay() : 100;
        if (auto added = encoder.add(std::move(frame), start); !added) return std::unexpected(added.error());
        // Delays of 0 and 40 ms put the frames at 0 and 100, and the end at 140.
        start += delay;
    }
    if (frames == 0) return std::unexpected(QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
    return encoder.finish(start);
}

}  // namespace

std::expected<void, QString> writeAnimatedWebP(const QString& source, const QString& kind, QSize size, int quality,
                                               const QString& target) {
    if (size.width() > WEBP_MAX_DIMENSION || size.height() > WEBP_MAX_DIMENSION)
        return failure(QStringLiteral("WebP holds at most %1 pixels a side").arg(WEBP_MAX_DIMENSION));
    const auto bytes = kind == QStringLiteral("gif") ? fromGif(source, size, quality) : fromWebP(source, size, quality);
    if (!bytes) return std::unexpected(bytes.error());
    QFile file(target);
    // write() may only fill QFile's buffer; a full disk can first show at flush().
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.flush()) return failure(file.errorString());
    return {};
}

}  // namespace skiff::shell
