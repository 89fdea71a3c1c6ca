/*
 * Decides whether a picture is large enough for a watermark and paints the mark into it. A picture
 * file takes precedence over text; either is measured first, then placed by the same corner
 * arithmetic. The mark is scaled to the width of the image it goes on, so that image should
 * already have its final size.
 */
#include "extensions/watermark.hpp"

#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

#include "extensions/image_header.hpp"

#include <algorithm>

namespace skiff::shell {
namespace {

// A watermark picture is a small thing: beyond this it is refused rather than decoded.
constexpr qint64 kMaxWatermarkPictureBytes = 64LL << 20;

// Gives the mark's top left corner. A 200 x 50 mark with margin 16 on 1280 x 800 goes to (1064,
// 734) at the bottom right, and to (540, 375) in the centre, where the margin plays no part. A
// mark larger than the area gets negative coordinates and is cut off at the edges.
QPoint placed(QSize area, QSize mark, WatermarkPlace place, int margin) {
    const int left = margin;
    const int right = area.width() - mark.width() - margin;
    const int top = margin;
    const int bottom = area.height() - mark.height() - margin;
    switch (place) {
        case WatermarkPlace::TopLeft: return {left, top};
        case WatermarkPlace::TopRight: return {right, top};
        case WatermarkPlace::BottomLeft: return {left, bottom};
        case WatermarkPlace::BottomRight: return {right, bottom};
        case WatermarkPlace::Centre: break;
    }
    return {(area.width() - mark.width()) / 2, (area.height() - mark.height()) / 2};
}

std::expected<QImage, QString> watermarkPicture(const Watermark& watermark, int width) {
    const auto header = readPictureHeader(watermark.picture, QStringLiteral("png"));
    if (!header) return std::unexpected(QStringLiteral("the watermark picture must be a PNG file: %1").arg(watermark.picture));
    // The header alone gives the size, so nothing is decoded yet. The first factor is widened to
    // keep the product from overflowing an int. At 4 bytes a pixel, 4096 x 4096 is exactly the
    // limit and passes.
    if (qint64(header->size.width()) * header->size.height() * header->bytesPerPixel > kMaxWatermarkPictureBytes)
        return std::unexpected(QStringLiteral("the watermark picture is too large: %1 x %2 pixels")
                                   .arg(header->size.width())
                                   .arg(header->size.height()));
    QImageReader reader(watermark.picture, "png");
    QImage mark = reader.read();
    if (mark.isNull()) return std::unexpected(QStringLiteral("the watermark picture cannot be read: %1").arg(reader.errorString()));
    // A 20 percent share of 1280 gives 256. Multiplying first keeps the precision, and the minimum
    // of 1 matters for tiny images: 1 percent of 50 would be 0.
    const int markWidth = std::max(1, width * std::clamp(watermark.share, 1, 100) / 100);
    return mark.scaledToWidth(markWidth, Qt::SmoothTransformation);
}

}  // namespace

bool watermarkApplies(const Watermark& watermark, QSize size) {
    if (watermark.text.isEmpty() && watermark.picture.isEmpty()) return false;
    return size.width() >= watermark.minSize && size.height() >= watermark.minSize;
}

std::expected<void, QString> drawWatermark(QImage& image, const Watermark& watermark) {
    // Drawing needs a format QPainter paints into; JPEGs come as RGB32 already.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(std::clamp(watermark.opacity, 0, 100) / 100.0);
    if (!watermark.picture.isEmpty()) {
        const auto mark = watermarkPicture(watermark, image.width());
        if (!mark) return std::unexpected(mark.error());
        painter.drawImage(placed(image.size(), mark->size(), watermark.place, watermark.margin), *mark);
        return {};
    }
    QFont font;
    font.setPixelSize(std::max(1, watermark.fontSize));
    painter.setFont(font);
    painter.setPen(watermark.colour);
    // Only the size is used: the rectangle's origin is relative to the baseline, while `placed`
    // works from the top left corner.
    const QRect bounds = QFontMetrics(font).boundingRect(watermark.text);
    const QPoint at = placed(image.size(), bounds.size(), watermark.place, watermark.margin);
    painter.drawText(QRect(at, bounds.size()), Qt::AlignCenter, watermark.text);
    return {};
}

}  // namespace skiff::shell
