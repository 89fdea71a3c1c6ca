// The rectangles of the desktop's top-level windows, the top-most first, in
// Qt's device-independent pixels: a click in the capture overlay takes the
// first that holds the point. Read before the overlay shows, so that its own
// windows are not among them. Each platform file asks its window system.
#pragma once

#include <QList>
#include <QRect>

namespace skiff::capture {

QList<QRect> topWindows();

// The first rectangle of `windows` holding `point`; empty when none does.
QRect windowAt(const QList<QRect>& windows, const QPoint& point);

}  // namespace skiff::capture
