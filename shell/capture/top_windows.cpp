/*
 * Searches in list order, so where windows overlap the one listed first wins.
 */
#include "capture/top_windows.hpp"

namespace skiff::capture {

QRect windowAt(const QList<QRect>& windows, const QPoint& point) {
    for (const QRect& window : windows)
        if (window.contains(point)) return window;
    return {};
}

}  // namespace skiff::capture
