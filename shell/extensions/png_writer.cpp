/*
 * Turns a QImage into PNG bytes in memory, then stores them in a file. The pixels go one of two
 * ways, kept as they are or mapped to a palette; both fill the same PngRows, which the encoder
 * reads without knowing which way was taken. PngRows holds only pointers to scan lines, so the
 * image each way returns has to stay alive until encoding ends. The target is opened only after
 * encoding has succeeded, so an earlier failure leaves an existing file as it was.
 */
#include "extensions/png_writer.hpp"

#include <QColorSpace>
#include <QFile>

#include <libimagequant.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace skiff::shell {
namespace {

// Returns the bare std::unexpected, which converts to the result type of the palette step as well
// as to that of writePng.
std::unexpected<QString> failure(const QString& why) {
    return std::unexpected(QStringLiteral("the picture cannot be written as PNG: %1").arg(why));
}

// The rows libpng is to write, with what the header says about them.
struct PngRows {
    int width = 0;
    int height = 0;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    std::vector<const uchar*> rows;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;  // the palette's transparency, as long as its last non-opaque entry
    bool swap16 = false;           // Qt keeps 16-bit channels in the machine's order; PNG wants big-endian
};

struct Writer {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on each return from encode, also the one after a long jump, so both structs are freed
    // on failure too.
    ~Writer() { png_destroy_write_struct(&png, &info); }
};

// The io pointer is the `out` array given to png_set_write_fn; libpng calls this repeatedly, a
// piece at a time, so the data is appended.
void appendTo(png_structp png, png_bytep data, png_size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

// A null flush function would make libpng install its own, which takes the io pointer for a FILE*.
void flushNothing(png_structp) {}

// Encodes into `out`; libpng reports its errors by a long jump, caught here.
bool encode(const PngRows& rows, const QByteArray& profile, QByteArray& out) {
    Writer writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!writer.png) return false;
    writer.info = png_create_info_struct(writer.png);
    if (!writer.info) return false;
    // An error in any libpng call below returns here a second time with a nonzero value. A long
    // jump skips destructors, so no local object that needs one may be created after this line.
    if (setjmp(png_jmpbuf(writer.png))) return false;
    png_set_write_fn(writer.png, &out, appendTo, flushNothing);
    png_set_compression_level(writer.png, 9);
    png_set_compression_mem_level(writer.png, 9);
    // A palette's indexes compress best unfiltered; colours with each row's best filter.
    png_set_filter(writer.png, PNG_FILTER_TYPE_BASE,
                   rows.colourType == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_ALL_FILTERS);
    // The header is set before the palette, because libpng checks the palette's length against the
    // header's colour type and bit depth.
    png_set_IHDR(writer.png, writer.info, png_uint_32(rows.width), png_uint_32(rows.height), rows.bitDepth, rows.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (!rows.palette.empty())
        png_set_PLTE(writer.png, writer.info, rows.palette.data(), int(rows.palette.size()));
    if (!rows.alphas.empty())
        png_set_tRNS(writer.png, writer.info, rows.alphas.data(), int(rows.alphas.size()), nullptr);
    if (!profile.isEmpty())
        png_set_iCCP(writer.png, writer.info, "icc", PNG_COMPRESSION_TYPE_BASE,
                     reinterpret_cast<png_const_bytep>(profile.constData()), png_uint_32(profile.size()));
    png_write_info(writer.png, writer.info);
    // Has to follow png_write_info: libpng ignores the request until writing the header has told
    // it that the depth is 16 bits.
    if (rows.swap16) png_set_swap(writer.png);
    png_write_rows(writer.png, const_cast<png_bytepp>(rows.rows.data()), png_uint_32(rows.height));
    png_write_end(writer.png, writer.info);
    return true;
}

// Stores pointers, not pixels: they hold only while `image`, or a QImage sharing its data, lives
// and is not modified.
void takeRows(const QImage& image, PngRows& rows) {
    rows.width = image.width();
    rows.height = image.height();
    rows.rows.resize(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) rows.rows[size_t(y)] = image.constScanLine(y);
}

// PNG takes palette entries without a stored alpha as opaque, so the tail can go: 0, 255, 128,
// 255, 255 becomes 0, 255, 128. A fully opaque palette ends up with no alphas, and encode then
// writes no transparency at all.
void trimOpaqueAlphas(PngRows& rows) {
    while (!rows.alphas.empty() && rows.alphas.back() == 255) rows.alphas.pop_back();
}

// Every pixel as it is: the image in the nearest format PNG stores without loss.
QImage losslessRows(const QImage& source, PngRows& rows) {
    QImage image = source;
    const bool alpha = image.hasAlphaChannel();
    // The pixels are already indexes, one byte each, so only the colour table is copied. Its order
    // must stay, as the indexes refer to it.
    if (image.format() == QImage::Format_Indexed8) {
        rows.colourType = PNG_COLOR_TYPE_PALETTE;
        for (const QRgb colour : image.colorTable()) {
            rows.palette.push_back(png_color{png_byte(qRed(colour)), png_byte(qGreen(colour)), png_byte(qBlue(colour))});
            rows.alphas.push_back(png_byte(qAlpha(colour)));
        }
        trimOpaqueAlphas(rows);
    } else if (image.depth() == 64) {
        image.convertTo(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        rows.bitDepth = 16;
        rows.colourType = PNG_COLOR_TYPE_RGB_ALPHA;  // RGBX64 keeps a fourth channel, written as opaque alpha
        rows.swap16 = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    } else if (image.format() == QImage::Format_Grayscale8) {
        rows.colourType = PNG_COLOR_TYPE_GRAY;
    } else {
        // These formats keep their bytes in R, G, B(, A) order on any machine and their alpha not
        // premultiplied, both as PNG stores them.
        image.convertTo(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        rows.colourType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    }
    takeRows(image, rows);
    return image;
}

struct AttrDestroy {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDestroy {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDestroy {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// The pixels mapped to a palette by libimagequant.
std::expected<QImage, QString> paletteRows(const QImage& source, PngRows& rows) {
    // libimagequant keeps the row pointers instead of copying the pixels. This copy and
    // `inputRows` are therefore declared before `input`, so that they are destroyed after it.
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    const std::unique_ptr<liq_attr, AttrDestroy> attr(liq_attr_create());
    if (!attr) return failure(QStringLiteral("libimagequant cannot start"));
    std::vector<void*> inputRows(size_t(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) inputRows[size_t(y)] = const_cast<uchar*>(rgba.constScanLine(y));
    const std::unique_ptr<liq_image, ImageDestroy> input(
        liq_image_create_rgba_rows(attr.get(), inputRows.data(), rgba.width(), rgba.height(), 0));
    if (!input) return failure(QStringLiteral("libimagequant does not take the picture"));
    liq_result* quantized = nullptr;
    if (liq_image_quantize(input.get(), attr.get(), &quantized) != LIQ_OK)
        return failure(QStringLiteral("the picture cannot be reduced to a palette"));
    const std::unique_ptr<liq_result, ResultDestroy> result(quantized);
    QImage indexes(rgba.width(), rgba.height(), QImage::Format_Grayscale8);  // one byte a pixel
    if (indexes.isNull()) return failure(QStringLiteral("out of memory"));
    // QImage pads each row to a multiple of four bytes (a row 5 pixels wide takes 8), so the
    // indexes are written through row pointers, not as one packed block.
    std::vector<unsigned char*> outputRows(size_t(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y) outputRows[size_t(y)] = indexes.scanLine(y);
    if (liq_write_remapped_image_rows(result.get(), input.get(), outputRows.data()) != LIQ_OK)
        return failure(QStringLiteral("the picture cannot be mapped to its palette"));
    // Read after the remapping, since libimagequant may still refine the palette while it maps the
    // pixels.
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color colour = palette->entries[i];
        rows.palette.push_back(png_color{colour.r, colour.g, colour.b});
        rows.alphas.push_back(colour.a);
    }
    trimOpaqueAlphas(rows);
    rows.colourType = PNG_COLOR_TYPE_PALETTE;
    takeRows(indexes, rows);
    return indexes;
}

}  // namespace

std::expected<void, QString> writePng(const QImage& image, PngCompression mode, const QString& target) {
    PngRows rows;
    // Owns the pixels that `rows` points to, so it has to live until encode returns.
    QImage held;
    if (mode == PngCompression::Palette) {
        auto mapped = paletteRows(image, rows);
        if (!mapped) return std::unexpected(mapped.error());
        held = std::move(*mapped);
    } else {
        // Any mode but Palette comes here, None included.
        held = losslessRows(image, rows);
    }
    // Taken from the source, because the index image made for a palette carries no colour space.
    const QByteArray profile = image.colorSpace().isValid() ? image.colorSpace().iccProfile() : QByteArray();
    QByteArray out;
    if (!encode(rows, profile, out)) return failure(QStringLiteral("libpng failed"));
    QFile file(target);
    // QFile buffers what it writes, so a full disk may show only at the flush; success is reported
    // only after it.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.flush()) return failure(file.errorString());
    return {};
}

}  // namespace skiff::shell
