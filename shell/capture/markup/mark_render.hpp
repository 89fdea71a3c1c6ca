// Marks drawn into a picture's pixels. Pixelation replaces the pixels under
// it for good: the result keeps no layer that could be lifted off again.
#pragma once

#include <QImage>
#include <QRect>

#include <span>

#include "capture/markup/marks.hpp"

class QPainter;

namespace skiff::capture {

// The smallest side of a pixelation block, in the picture's pixels at scale 1.
inline constexpr int kPixelBlock = 16;

// The stroke and letters for marks on this picture.
MarkStyle styleFor(const QImage& picture, const QColor& colour);

// Draws a rectangle, arrow or text mark (not pixelation, not crop).
void paintMark(QPainter& painter, const Edit& mark);

// The side of a pixelation block on this picture.
int pixelBlockFor(const QImage& picture);

// Replaces each block of `area` with the block's average colour. The blocks are
// at least `block` pixels a side where the area has room: no thin leftovers.
void pixelate(QImage& picture, const QRect& area, int block);

// The picture with the marks drawn in order, not cropped: what the editor shows.
QImage withMarks(const QImage& picture, std::span<const Edit> edits);

// The picture as it will be sent: the marks drawn in order, then cut to the latest crop.
QImage flattened(const QImage& picture, std::span<const Edit> edits);

}  // namespace skiff::capture
