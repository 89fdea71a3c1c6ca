// The editor's tools and what a drag with each of them makes.
#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

#include "capture/markup/marks.hpp"

namespace skiff::capture {

enum class Tool { Rectangle, Arrow, Text, Pixelate, Crop };

// A drag shorter than this (in the picture's pixels) is a slip, not a mark.
inline constexpr int kSmallestDrag = 3;

// The rectangle with these two corners, both inside it, whichever way the drag went.
QRect areaBetween(QPoint from, QPoint to);

// The edit a drag from `from` to `to` makes, both in the picture's pixels;
// nothing for the text tool (a click places it) or for a slip.
std::optional<Edit> editFromDrag(Tool tool, QPoint from, QPoint to, const MarkStyle& style);

}  // namespace skiff::capture
