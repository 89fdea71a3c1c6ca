// The mark-up editor for a captured picture: rectangles, arrows, text,
// pixelated areas and a crop drawn over it, then flattened into one picture.
#pragma once

#include <QImage>

#include <functional>
#include <optional>

namespace skiff::capture {

// Opens the mark-up window over `picture`; calls `done` exactly once: with the
// edited picture (Enter) or with nothing (Escape, or the window closed).
void editPicture(const QImage& picture, std::function<void(std::optional<QImage>)> done);

}  // namespace skiff::capture
