/*
 * Opens a HEIF file through libheif and answers either its size and memory needs or its pixels as
 * a QImage. readHeifHeader and decodeHeif each open the file anew through openPrimary and share no
 * state, so a caller can weigh the size before paying for a decode. The libheif objects sit in
 * unique_ptrs, which free them on the early returns too. Failures come back as texts, with
 * libheif's own message added where it gave one.
 */
#include "extensions/heif_reader.hpp"

#include <QColorSpace>

#include <libheif/heif.h>

#include <memory>

namespace skiff::shell {
namespace {

// Besides the RGBA picture it hands over, what libheif holds while decoding,
// per pixel: the decoded planes (up to 16 bits a sample, no subsampling) and
// the turned copy when the picture is rotated.
constexpr int kHeifDecoderBytesPerPixel = 6 + 4;

// These deleters hand each object back to the libheif function that frees its kind; plain delete
// would not do, as the library allocated them. unique_ptr does not call them on null.
struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<const heif_image_handle, HandleRelease>;

// The message is copied into the QString, so the text outlives the context, which goes when the
// caller returns.
std::unexpected<QString> failure(const QString& what, const heif_error& error) {
    return std::unexpected(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(error.message)));
}

// The container read (its boxes only, nothing decoded) and its primary picture.
std::expected<std::pair<Context, Handle>, QString> openPrimary(const QString& path) {
    Context context(heif_context_alloc());
    if (!context) return std::unexpected(QStringLiteral("libheif cannot start"));
    const QByteArray name = path.toLocal8Bit();
    heif_error error = heif_context_read_from_file(context.get(), name.constData(), nullptr);
    if (error.code != heif_error_Ok) return failure(QStringLiteral("the picture is damaged"), error);
    heif_image_handle* handle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &handle);
    if (error.code != heif_error_Ok) return failure(QStringLiteral("the picture is damaged"), error);
    // The pair's order matters: its members are destroyed last to first, so the handle is released
    // before the context it came from.
    return std::pair{std::move(context), Handle(handle)};
}

QColorSpace colourSpaceOf(const heif_image_handle* handle) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // These two types carry an ICC profile. For others, or when the profile cannot be read, the
    // result is an invalid QColorSpace and the picture goes on without one instead of failing.
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
    QByteArray profile(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) return {};
    return QColorSpace::fromIccProfile(profile);
}

}  // namespace

bool isHeif(const QByteArray& head) {
    // Only a clear yes counts: a HEIF kind libheif cannot decode, or a head too short to tell,
    // gives false.
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size())) ==
           heif_filetype_yes_supported;
}

std::expected<PictureHeader, QString> readHeifHeader(const QString& path) {
    const auto opened = openPrimary(path);
    if (!opened) return std::unexpected(opened.error());
    const heif_image_handle* handle = opened->second.get();
    const int width = heif_image_handle_get_width(handle);
    const int height = heif_image_handle_get_height(handle);
    if (width <= 0 || height <= 0) return std::unexpected(QStringLiteral("the picture is damaged: its header gives no valid size"));
    PictureHeader header;
    header.size = QSize(width, height);
    // Counted as RGBA, the larger case; without alpha decodeHeif makes 3-byte pixels. For 4000 x
    // 3000 pixels this is 48 MB, and the decoder's 10 bytes a pixel add 120 MB.
    header.bytesPerPixel = 4;
    header.decoderBytesPerPixel = kHeifDecoderBytesPerPixel;
    return header;
}

std::expected<QImage, QString> decodeHeif(const QString& path) {
    const auto opened = openPrimary(path);
    if (!opened) return std::unexpected(opened.error());
    const heif_image_handle* handle = opened->second.get();
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    options->ignore_transformations = 0;  // irot, imir and clap applied: the picture comes upright
    // Deeper pictures are brought down to 8 bits a sample, which both QImage formats below expect.
    options->convert_hdr_to_8bit = 1;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                                               alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    if (error.code != heif_error_Ok) return failure(QStringLiteral("the picture cannot be read"), error);
    const std::unique_ptr<const heif_image, ImageRelease> image(decoded);
    // Rows may be padded, so the stride goes to QImage along with the pixels: 5 RGB pixels fill 15
    // bytes, yet the next row may start later.
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) return std::unexpected(QStringLiteral("the picture cannot be read: no pixels"));
    // A copy Qt owns, so that libheif's buffer goes at once.
    QImage out = QImage(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888).copy();
    if (out.isNull()) return std::unexpected(QStringLiteral("the picture cannot be read: out of memory"));
    out.setColorSpace(colourSpaceOf(handle));
    return out;
}

}  // namespace skiff::shell
