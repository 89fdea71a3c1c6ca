/*
 * Grabs every screen and later cuts a desktop rectangle out of the pictures. Positions are in
 * device-independent pixels, pictures in real ones, and each screen's own scale links the two.
 * cutSize and cutOut share scaleOf and the same rounding, so the size shown beforehand is the size
 * of the cut picture.
 */
#include "capture/frozen_screens.hpp"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace skiff::capture {

std::expected<QList<FrozenScreen>, QString> freezeScreens() {
    QList<FrozenScreen> screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QImage picture = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_ARGB32);
        // One unreadable screen fails the whole grab, so callers do not get a partial desktop.
        if (picture.isNull()) return std::unexpected(QStringLiteral("the screen %1 could not be read").arg(screen->name()));
        // The picture's own width says how many real pixels the screen has.
        const QRect geometry = screen->geometry();
        // A picture 2880 wide for a screen 1440 wide gives 2.0. The width check avoids a division
        // by zero.
        const qreal scale = geometry.width() > 0 ? qreal(picture.width()) / geometry.width() : 1.0;
        screens.append({geometry, scale, picture});
    }
    if (screens.isEmpty()) return std::unexpected(QStringLiteral("no screen to capture"));
    return screens;
}

QRect desktopArea(const QList<FrozenScreen>& screens) {
    QRect area;
    for (const FrozenScreen& screen : screens) area = area.united(screen.geometry);
    return area;
}

namespace {

// The largest scale among the screens `area` crosses; 0 when it crosses none.
qreal scaleOf(const QList<FrozenScreen>& screens, const QRect& area) {
    qreal scale = 0;
    for (const FrozenScreen& screen : screens)
        if (screen.geometry.intersects(area)) scale = std::max(scale, screen.scale);
    // An area without width or height gives 0 too, which cutOut takes as nothing to cut.
    return area.isEmpty() ? 0 : scale;
}

}  // namespace

QSize cutSize(const QList<FrozenScreen>& screens, const QRect& area) {
    const qreal scale = scaleOf(screens, area);
    // Rounds to the nearest pixel: 101 wide at scale 1.5 is 151.5 and becomes 152.
    return QSize(int(std::lround(area.width() * scale)), int(std::lround(area.height() * scale)));
}

QImage cutOut(const QList<FrozenScreen>& screens, const QRect& area) {
    const qreal scale = scaleOf(screens, area);
    if (scale == 0) return {};
    const auto real = [scale](int length) { return int(std::lround(length * scale)); };
    QImage out(cutSize(screens, area), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const FrozenScreen& screen : screens) {
        const QRect part = screen.geometry.intersected(area);
        if (part.isEmpty()) continue;
        // `from` is measured from the screen's corner at that screen's scale, `to` from the area's
        // corner at the output's scale. Where the area also crosses a 2x screen, a part 100 wide
        // on a 1x screen is read as 100 pixels and drawn as 200.
        const QRect from = QRect(QPoint(std::lround((part.x() - screen.geometry.x()) * screen.scale),
                                        std::lround((part.y() - screen.geometry.y()) * screen.scale)),
                                 QSize(std::lround(part.width() * screen.scale), std::lround(part.height() * screen.scale)));
        const QRect to(QPoint(real(part.x() - area.x()), real(part.y() - area.y())), QSize(real(part.width()), real(part.height())));
        // Same scale: the pixels copied one for one.
        if (from.size() == to.size()) painter.drawImage(to.topLeft(), screen.picture, from);
        else painter.drawImage(to, screen.picture, from);
    }
    // The painter must let go of the image before it is converted or returned.
    painter.end();
    // A capture inside the screens is opaque: no alpha channel in the file.
    if (desktopArea(screens).contains(area)) return out.convertToFormat(QImage::Format_RGB32);
    return out;
}

}  // namespace skiff::capture
