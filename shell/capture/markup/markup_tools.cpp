/*
 * Turns the two ends of a mouse drag into an edit for the chosen tool. The ends are put in order
 * for edits that cover an area, while an arrow keeps them as drawn.
 */
#include "capture/markup/markup_tools.hpp"

#include <algorithm>
#include <cstdlib>

namespace skiff::capture {

QRect areaBetween(QPoint from, QPoint to) {
    // A QRect made from two points includes both: a drag from (5, 9) to (2, 4) gives left 2, top
    // 4, width 4 and height 6.
    return {QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
            QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y()))};
}

std::optional<Edit> editFromDrag(Tool tool, QPoint from, QPoint to, const MarkStyle& style) {
    const QRect area = areaBetween(from, to);
    // The longer axis decides, so a flat arrow 3 pixels wide and 0 high counts, while a move of 2
    // by 2 is a slip.
    const bool slip = std::max(std::abs(to.x() - from.x()), std::abs(to.y() - from.y())) < kSmallestDrag;
    if (slip) return std::nullopt;
    switch (tool) {
        case Tool::Rectangle: return RectangleMark{area, style};
        // Takes the raw ends, because the sorted area has lost which one is the tail.
        case Tool::Arrow: return ArrowMark{from, to, style};
        case Tool::Pixelate: return PixelateMark{area};
        case Tool::Crop: return CropEdit{area};
        case Tool::Text: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace skiff::capture
