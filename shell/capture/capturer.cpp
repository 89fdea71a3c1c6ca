/*
 * Runs one capture at a time and answers with captured, cancelled or failed. start() hands over to
 * the portal, takes the screen under the pointer, or opens the overlay; a picture from any of them
 * arrives in picked(), which may pass it through the editor. end() frees the capturer for the next
 * start and comes before each signal, so a receiver can start again at once.
 */
#include "capture/capturer.hpp"

#include <QCursor>
#include <QGuiApplication>

#include <utility>

#include "capture/capture_overlay.hpp"
#include "capture/frozen_screens.hpp"
#include "capture/markup/markup_editor.hpp"
#include "capture/portal_screenshot.hpp"
#include "capture/top_windows.hpp"

namespace skiff::capture {

Capturer::Capturer(QObject* parent) : QObject(parent), portal_(new PortalScreenshot(this)) {
    connect(portal_, &PortalScreenshot::taken, this, &Capturer::picked);
    connect(portal_, &PortalScreenshot::cancelled, this, [this] {
        end();
        Q_EMIT cancelled();
    });
    connect(portal_, &PortalScreenshot::failed, this, [this](const QString& reason) {
        end();
        Q_EMIT failed(reason);
    });
}

bool Capturer::usesPortal() {
    if (qEnvironmentVariable("SKIFF_CAPTURE_PORTAL") == QStringLiteral("1")) return true;
    // The session type is checked as well, because a program running through X11 inside a Wayland
    // session reports another platform name.
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland");
}

void Capturer::start(CaptureMode mode) {
    if (std::exchange(running_, true)) return;
    if (usesPortal()) return portal_->start();
    auto screens = freezeScreens();
    if (!screens) {
        end();
        return Q_EMIT failed(screens.error());
    }
    if (mode == CaptureMode::Screen) {
        const QPoint pointer = QCursor::pos();
        // freezeScreens reports an empty list as an error, so there is a first screen to fall back
        // on when the pointer is in none.
        const FrozenScreen* chosen = &screens->front();
        for (const FrozenScreen& screen : *screens)
            if (screen.geometry.contains(pointer)) chosen = &screen;
        return picked(chosen->picture.convertToFormat(QImage::Format_RGB32));
    }
    overlay_ = new CaptureOverlay(std::move(*screens), topWindows(), this);
    connect(overlay_, &CaptureOverlay::accepted, this, &Capturer::picked);
    connect(overlay_, &CaptureOverlay::cancelled, this, [this] {
        end();
        Q_EMIT cancelled();
    });
    overlay_->show();
}

void Capturer::picked(const QImage& picture) {
    // This can run inside the overlay's own accepted signal, with its code still on the stack, so
    // deletion waits for the event loop.
    if (overlay_) overlay_->deleteLater();
    if (!editBeforeUpload_) {
        end();
        return Q_EMIT captured(picture);
    }
    // The capturer may be gone when the editor answers, hence the guarded pointer. Until that
    // answer running_ stays true and start() is ignored; an answer without a picture counts as
    // cancelled.
    editPicture(picture, [self = QPointer<Capturer>(this)](std::optional<QImage> edited) {
        if (!self) return;
        self->end();
        if (edited) Q_EMIT self->captured(*edited);
        else Q_EMIT self->cancelled();
    });
}

void Capturer::end() { running_ = false; }

}  // namespace skiff::capture
