// The desktop around the window, published on the web channel as "desktop":
// the tray icon, the global shortcut and notifications. The pages configure
// it from their settings and texts, and hear back through the bridge's events:
//
//   configure {keepInTray, trayNoticeShown, shortcutEnabled, shortcut,
//              captureShortcutEnabled, captureShortcut, captureEdit,
//              captureCopyFolder, notifications, texts{show,
//              uploadClipboard, uploadFiles, captureRegion, captureScreen,
//              noRecent, quit, keptInTray, markup{the mark-up window's
//              texts, see markup_texts.hpp}}}
//                     -> {tray: bool, shortcut: "registered" | "off" |
//                         "unavailable" | "taken" | "invalid",
//                         captureShortcut: the same, capturePortal: bool}
//   capture {mode: "region" | "screen"}   starts a capture (the window
//                            steps aside while it runs)
//   notify {title, body}  -> whether a notification went out: only when they
//                            are on and the window is hidden or not active
//   recentLinks {links: [{label, text}]}   the tray's last links, newest first
//   claimCaptureKey {key, at (ms since the epoch)} -> the key a capture taken
//                            then goes under: `key`, or "-2", "-3", … when
//                            another capture of this user claimed it moments before
//
// Events: "quick-upload" {from: "clipboard" | "files"} (the shortcut, the
// tray menu) or {from: "paths", paths} (files opened with Skiff, or handed
// over by a later start) or {from: "capture", image (Base64 PNG), copyError?}
// (a capture taken; copyError when its local copy could not be kept),
// "capture-failed" {reason}, "show-transfer" (a notification was clicked),
// "tray-notice-shown" (the one-off notice about closing into the tray).
#pragma once

#include <QJsonObject>
#include <QKeySequence>
#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <utility>

#include "capture/capturer.hpp"
#include "desktop/global_shortcut.hpp"

class QJsonValue;
class QWidget;

namespace skiff::shell {

class Bridge;
class Notifier;
class Tray;

class Desktop : public QObject {
    Q_OBJECT

public:
    Desktop(Bridge& bridge, QWidget& window, QObject* parent = nullptr);

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

    // The work behind invoke, answered at once; the value or the error text.
    std::expected<QJsonValue, QString> run(const QString& operation, const QString& argsJson);

    // A close request of the window: true when it went into the tray instead.
    bool closeToTray();

    void showWindow();
    // Uploads these files and folders as a quick upload; held until the pages
    // have configured the desktop, so none is lost while they load.
    void uploadPaths(const QStringList& paths);
    // Starts a capture whose picture goes the quick upload's way.
    void startCapture(capture::CaptureMode mode);

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);
    // Quit from the tray menu; the program's close guard decides.
    void quitRequested();

private:
    QJsonObject configure(const QJsonObject& args);
    // A global shortcut and what became of the keys it was last asked for,
    // so that an unchanged setting is not grabbed again.
    struct ShortcutSlot {
        GlobalShortcut* keys;
        std::optional<std::pair<bool, QString>> asked;
        QString state = QStringLiteral("off");
    };
    static QString configureShortcut(ShortcutSlot& slot, bool enabled, const QString& keys);
    void captured(const QImage& picture);
    QJsonValue claimCaptureKey(const QJsonObject& args);
    bool notify(const QJsonObject& args);
    void toggleWindow();
    void quickUpload(const char* from);

    Bridge& bridge_;
    QWidget& window_;
    Tray* tray_;
    ShortcutSlot shortcut_;
    ShortcutSlot captureShortcut_;
    capture::Capturer* capturer_;
    QString captureCopyFolder_;
    bool hiddenForCapture_ = false;
    Notifier* notifier_;
    bool keepInTray_ = false;
    bool noticeShown_ = true;
    bool configured_ = false;
    QList<QStringList> heldPaths_;
    bool notifications_ = false;
    QString keptInTrayText_;
};

}  // namespace skiff::shell
