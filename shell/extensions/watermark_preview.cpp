/*
 * Paints a fixed sample scene, puts the watermark on it if the rules for its size allow, and
 * returns the result as JPEG bytes. Everything happens in memory, and a failure to draw the mark
 * is returned instead of an unmarked sample.
 */
#include "extensions/watermark_preview.hpp"

#include <QBuffer>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>

namespace skiff::shell {
namespace {

// A sky, hills and a sun: light and dark areas, so that any colour shows somewhere.
QImage samplePicture() {
    // RGB32 is a format drawWatermark paints into without converting. The pixels start
    // uninitialised, so the sky has to fill the whole picture.
    QImage image(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kPreviewHeight);
    sky.setColorAt(0, QColor(0x3a, 0x6e, 0xa5));
    sky.setColorAt(1, QColor(0xf2, 0xc1, 0x8d));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xe0, 0x8a));
    painter.drawEllipse(QPoint(kPreviewWidth * 3 / 4, kPreviewHeight / 3), 90, 90);
    painter.setBrush(QColor(0x2f, 0x5d, 0x3a));
    // Drawn from back to front, each shape covering the ones before; y grows downwards, so the
    // hills close along the bottom edge.
    painter.drawPolygon(QPolygon({QPoint(0, kPreviewHeight), QPoint(0, 520), QPoint(360, 380), QPoint(760, 600),
                                  QPoint(1280, 430), QPoint(1280, kPreviewHeight)}));
    painter.setBrush(QColor(0x1c, 0x33, 0x24));
    painter.drawPolygon(QPolygon({QPoint(0, kPreviewHeight), QPoint(0, 680), QPoint(520, 560), QPoint(1280, 720),
                                  QPoint(1280, kPreviewHeight)}));
    return image;
}

}  // namespace

std::expected<QByteArray, QString> watermarkPreview(const Watermark& watermark) {
    QImage image = samplePicture();
    // With a minimum size of 801 the sample, 800 high, is shown without a mark.
    if (watermarkApplies(watermark, image.size())) {
        const auto marked = drawWatermark(image, watermark);
        if (!marked) return std::unexpected(marked.error());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image)) return std::unexpected(QStringLiteral("the preview cannot be drawn: %1").arg(writer.errorString()));
    return bytes;
}

}  // namespace skiff::shell
