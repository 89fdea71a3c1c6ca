/*
 * Draws a list of edits into a copy of a picture, pixel by pixel coordinates throughout. withMarks
 * makes the copy at a device pixel ratio of 1, applies the edits in order and puts the ratio back;
 * flattened then cuts the result to the latest crop. Rectangles, arrows and text go through a
 * QPainter, while pixelation averages and overwrites the pixels directly, so it also covers marks
 * made before it but not those added after. Line widths, letters and blocks grow with the
 * picture's device pixel ratio.
 */
#include "capture/markup/mark_render.hpp"

#include <QFont>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "capture/markup/mark_history.hpp"

namespace skiff::capture {
namespace {

// A picture of a 2x screen gets lines and letters twice as thick.
double pictureScale(const QImage& picture) { return std::max(1.0, picture.devicePixelRatio()); }

QPen strokeOf(const MarkStyle& style) {
    return QPen(style.colour, style.lineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

void paintRectangle(QPainter& painter, const RectangleMark& mark) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(strokeOf(mark.style));
    painter.setBrush(Qt::NoBrush);
    // The stroke lies inside the dragged area, so what the user framed stays visible.
    const int inset = mark.style.lineWidth / 2;
    // The pen is centred on the drawn line, so the line moves inward by half its width. With width
    // 3 the inset is 1 at the left and top and 2 at the right and bottom: in an area 10 wide the
    // line runs from 1 to 8 and its stroke covers 0 to 9.
    painter.drawRect(mark.area.adjusted(inset, inset, -(mark.style.lineWidth - inset), -(mark.style.lineWidth - inset)));
}

void paintArrow(QPainter& painter, const ArrowMark& mark) {
    const QLineF line(mark.tail, mark.head);
    // An arrow of no length has no direction, and the division by the length below would fail.
    if (line.length() < 1) return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double width = mark.style.lineWidth;
    // Width 3 gives a head 20 long and 9 to each side; an arrow only 12 long is all head.
    const double headLength = std::min(line.length(), 4 * width + 8);
    const double headHalf = headLength * 0.45;
    const QPointF unit = (line.p2() - line.p1()) / line.length();
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = line.p2() - unit * headLength;
    QPen pen = strokeOf(mark.style);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The shaft stops inside the head, so the point stays sharp.
    painter.drawLine(line.p1(), line.p2() - unit * (headLength * 0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(mark.style.colour);
    painter.drawPolygon(QPolygonF{line.p2(), base + normal * headHalf, base - normal * headHalf});
}

void paintText(QPainter& painter, const TextMark& mark) {
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(mark.style.fontPixels);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(mark.style.colour);
    // The box is far larger than a picture, so the text is not clipped to it.
    painter.drawText(QRect(mark.topLeft, QSize(1 << 20, 1 << 20)), Qt::AlignLeft | Qt::AlignTop, mark.text);
}

// Splits [0, length) into pieces of at least `block` (when there is room), as even as can be.
int pieceStart(int length, int block, int piece) {
    // For length 50 and block 16 there are 3 pieces, starting at 0, 16 and 33, and piece 3 gives
    // the end, 50. `block` must be at least 1. The product is taken in 64 bits so it cannot
    // overflow.
    const int pieces = std::max(1, length / block);
    return static_cast<int>(static_cast<std::int64_t>(piece) * length / pieces);
}

// Reads whole 32-bit pixels, so the picture must be in such a format and the block must lie inside
// it and not be empty.
QRgb averageOf(const QImage& picture, const QRect& block) {
    std::uint64_t sum[4] = {};
    for (int y = block.top(); y <= block.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = block.left(); x <= block.right(); ++x) {
            sum[0] += qRed(line[x]);
            sum[1] += qGreen(line[x]);
            sum[2] += qBlue(line[x]);
            sum[3] += qAlpha(line[x]);
        }
    }
    const std::uint64_t count = static_cast<std::uint64_t>(block.width()) * block.height();
    // Adding half the count rounds to nearest: a total of 7 over 2 pixels gives 4, not 3.
    const auto mean = [count](std::uint64_t total) { return static_cast<int>((total + count / 2) / count); };
    return qRgba(mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3]));
}

// 32-bit pixels that painting and averaging can work on directly, painted
// in pixels (a device pixel ratio would scale the painter).
QImage workingCopy(const QImage& picture) {
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32_Premultiplied;
    QImage copy = direct ? picture.copy() : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    copy.setDevicePixelRatio(1);
    return copy;
}

}  // namespace

MarkStyle styleFor(const QImage& picture, const QColor& colour) {
    const double scale = pictureScale(picture);
    // At scale 1.5 the line is 4.5 rounded to 5 and the letters are 30 pixels high.
    return {colour, static_cast<int>(std::lround(3 * scale)), static_cast<int>(std::lround(20 * scale))};
}

void paintMark(QPainter& painter, const Edit& mark) {
    std::visit(
        [&painter](const auto& edit) {
            using Kind = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<Kind, RectangleMark>) paintRectangle(painter, edit);
            else if constexpr (std::is_same_v<Kind, ArrowMark>) paintArrow(painter, edit);
            else if constexpr (std::is_same_v<Kind, TextMark>) paintText(painter, edit);
        },
        mark);
}

int pixelBlockFor(const QImage& picture) { return static_cast<int>(std::lround(kPixelBlock * pictureScale(picture))); }

void pixelate(QImage& picture, const QRect& area, int block) {
    // Clipping to the picture keeps the row and column indexes below within its memory.
    const QRect covered = area & picture.rect();
    if (covered.isEmpty()) return;
    if (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // These counts must follow the same formula as pieceStart, or the cells would stop short of
    // the area or run past it.
    const int columns = std::max(1, covered.width() / block);
    const int rows = std::max(1, covered.height() / block);
    for (int row = 0; row < rows; ++row) {
        const int top = covered.top() + pieceStart(covered.height(), block, row);
        // The last row is one before the next cell's start, so cells neither overlap nor leave
        // gaps, and each average is read before its own cell is overwritten.
        const int bottom = covered.top() + pieceStart(covered.height(), block, row + 1) - 1;
        for (int column = 0; column < columns; ++column) {
            const int left = covered.left() + pieceStart(covered.width(), block, column);
            const int right = covered.left() + pieceStart(covered.width(), block, column + 1) - 1;
            const QRect cell(QPoint(left, top), QPoint(right, bottom));
            const QRgb colour = averageOf(picture, cell);
            for (int y = top; y <= bottom; ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
                std::fill(line + left, line + right + 1, colour);
            }
        }
    }
}

QImage withMarks(const QImage& picture, std::span<const Edit> edits) {
    QImage result = workingCopy(picture);
    // Taken from the original picture, because the working copy's ratio is already 1.
    const int block = pixelBlockFor(picture);
    for (const Edit& edit : edits) {
        if (const auto* area = std::get_if<PixelateMark>(&edit)) {
            pixelate(result, area->area, block);
        } else if (!std::holds_alternative<CropEdit>(edit)) {
            // A painter for each mark carries no pen or font over to the next, and none is open on
            // the image when pixelate writes to it.
            QPainter painter(&result);
            paintMark(painter, edit);
        }
    }
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

QImage flattened(const QImage& picture, std::span<const Edit> edits) {
    QImage result = withMarks(picture, edits);
    // A crop that misses the picture counts as none, and the whole picture is returned.
    const QRect crop = latestCrop(edits) & result.rect();
    return crop.isEmpty() ? result : result.copy(crop);
}

}  // namespace skiff::capture
