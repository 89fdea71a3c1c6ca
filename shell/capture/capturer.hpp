// One capture from start to picture: on X11 and Windows the screens are
// frozen and the overlay picks a region (or the screen under the pointer is
// taken whole); on Wayland the desktop portal's own picker does both. When
// "Edit before upload" is on, the mark-up editor comes between the picture
// and its answer.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

namespace skiff::capture {

class CaptureOverlay;
class PortalScreenshot;

enum class CaptureMode { Region, Screen };

class Capturer : public QObject {
    Q_OBJECT

public:
    explicit Capturer(QObject* parent = nullptr);

    // Whether captures go through the desktop portal: on Wayland, or where
    // SKIFF_CAPTURE_PORTAL=1 asks for it (the tests' stand-in portal).
    static bool usesPortal();

    // Ignored while a capture runs.
    void start(CaptureMode mode);
    bool running() const { return running_; }
    void setEditBeforeUpload(bool on) { editBeforeUpload_ = on; }

Q_SIGNALS:
    void captured(const QImage& picture);
    void cancelled();
    void failed(const QString& reason);

private:
    void picked(const QImage& picture);
    void end();

    PortalScreenshot* portal_;
    QPointer<CaptureOverlay> overlay_;
    bool running_ = false;
    bool editBeforeUpload_ = false;
};

}  // namespace skiff::capture
