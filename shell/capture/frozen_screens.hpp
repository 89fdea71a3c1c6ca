// The screens as they were at one moment: each screen's picture at its real
// pixels, with where it sits on the desktop. The overlay shows them frozen and
// cuts the chosen rectangle out of them; `skiff capture` cuts a given one.
// Qt's QScreen::grabWindow does the grab (the X root window through xcb, the
// desktop's device context on Windows), so this file holds no platform code.
#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <expected>

namespace skiff::capture {

struct FrozenScreen {
    QRect geometry;      // on the desktop, in Qt's device-independent pixels
    qreal scale = 1.0;   // real pixels per device-independent pixel
    QImage picture;      // the whole screen at its real pixels
};

// Every screen now; an error text when there is none or a grab came back empty.
std::expected<QList<FrozenScreen>, QString> freezeScreens();

// The part of the desktop under `area` (device-independent pixels), at the
// real pixels of the screen scaled most among those it crosses; parts
// outside every screen stay transparent. Empty when `area` meets no screen.
QImage cutOut(const QList<FrozenScreen>& screens, const QRect& area);

// The size cutOut gives `area`, without cutting it.
QSize cutSize(const QList<FrozenScreen>& screens, const QRect& area);

// The bounding rectangle of every screen.
QRect desktopArea(const QList<FrozenScreen>& screens);

}  // namespace skiff::capture
