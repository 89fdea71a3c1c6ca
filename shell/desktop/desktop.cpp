/*
 * Connects the tray, two global shortcuts, the capturer and the notifier to the window and the web
 * pages. Requests come in through invoke and run, which picks a handler by the operation's name;
 * what happens on the desktop goes out as events published on the bridge. The pages' first
 * configure call opens the way: until then paths wait in a list, captured pictures are not
 * published, notify sends nothing and closing does not go to the tray. A capture may hide the
 * window, and a shared flag makes whichever way the capture ends bring it back.
 */
#include "desktop/desktop.hpp"

#include <QBuffer>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <utility>

#include "bridge/bridge.hpp"
#include "capture/capture_keys.hpp"
#include "capture/kept_copy.hpp"
#include "capture/markup/markup_texts.hpp"
#include "desktop/notifier.hpp"
#include "desktop/tray.hpp"
#include "extensions/call_reply.hpp"

namespace skiff::shell {
namespace {

QString outcomeName(GlobalShortcut::Outcome outcome) {
    switch (outcome) {
        case GlobalShortcut::Outcome::Registered: return QStringLiteral("registered");
        case GlobalShortcut::Outcome::Unavailable: return QStringLiteral("unavailable");
        case GlobalShortcut::Outcome::Taken: return QStringLiteral("taken");
        case GlobalShortcut::Outcome::Invalid: return QStringLiteral("invalid");
    }
    return QStringLiteral("unavailable");
}

// The texts fill TrayTexts by position, so their order here has to follow its fields. A text the
// pages leave out becomes an empty string.
TrayTexts trayTexts(const QJsonObject& texts) {
    const auto text = [&texts](const char* name) { return texts.value(QLatin1String(name)).toString(); };
    return {text("show"),          text("uploadClipboard"), text("uploadFiles"), text("captureRegion"),
            text("captureScreen"), text("noRecent"),        text("quit")};
}

}  // namespace

// Members are initialised in the order the class declares them, so tray_ has to stay declared
// before notifier_, whose creation asks the tray for its icon.
Desktop::Desktop(Bridge& bridge, QWidget& window, QObject* parent)
    : QObject(parent),
      bridge_(bridge),
      window_(window),
      tray_(new Tray(this)),
      shortcut_{GlobalShortcut::create(this), {}},
      captureShortcut_{GlobalShortcut::create(this), {}},
      capturer_(new capture::Capturer(this)),
      notifier_(Notifier::create(tray_->icon(), this)) {
    connect(tray_, &Tray::toggleWindow, this, &Desktop::toggleWindow);
    connect(tray_, &Tray::showWindow, this, &Desktop::showWindow);
    connect(tray_, &Tray::uploadClipboard, this, [this] { quickUpload("clipboard"); });
    connect(tray_, &Tray::uploadFiles, this, [this] { quickUpload("files"); });
    connect(tray_, &Tray::quit, this, &Desktop::quitRequested);
    connect(tray_, &Tray::captureRegion, this, [this] { startCapture(capture::CaptureMode::Region); });
    connect(tray_, &Tray::captureScreen, this, [this] { startCapture(capture::CaptureMode::Screen); });
    connect(shortcut_.keys, &GlobalShortcut::activated, this, [this] { quickUpload("clipboard"); });
    connect(captureShortcut_.keys, &GlobalShortcut::activated, this, [this] { startCapture(capture::CaptureMode::Region); });
    connect(capturer_, &capture::Capturer::captured, this, &Desktop::captured);
    // Clearing the flag while reading it means the window comes back once, and only if
    // startCapture hid it; a window that was already hidden stays hidden.
    const auto ended = [this] {
        if (std::exchange(hiddenForCapture_, false)) showWindow();
    };
    connect(capturer_, &capture::Capturer::cancelled, this, ended);
    connect(capturer_, &capture::Capturer::failed, this, [this, ended](const QString& reason) {
        ended();
        bridge_.publish("capture-failed", commands::Json{{"reason", reason.toStdString()}});
    });
    connect(notifier_, &Notifier::clicked, this, [this] {
        showWindow();
        bridge_.publish("show-transfer", commands::Json::object());
    });
}

void Desktop::invoke(int callId, const QString& operation, const QString& argsJson) {
    replyLater(this, callId, run(operation, argsJson));
}

std::expected<QJsonValue, QString> Desktop::run(const QString& operation, const QString& argsJson) {
    // Text that is not a JSON object gives an empty object, so the operation still runs, with
    // false and empty values in place of its arguments.
    const QJsonObject args = QJsonDocument::fromJson(argsJson.toUtf8()).object();
    if (operation == QStringLiteral("configure")) return configure(args);
    if (operation == QStringLiteral("notify")) return notify(args);
    if (operation == QStringLiteral("capture")) {
        // Any mode but "screen", a missing one included, means a region. The null answer comes
        // back without waiting for the picture, which arrives later as an event.
        startCapture(args.value(QStringLiteral("mode")).toString() == QStringLiteral("screen") ? capture::CaptureMode::Screen
                                                                                           : capture::CaptureMode::Region);
        return QJsonValue(QJsonValue::Null);
    }
    if (operation == QStringLiteral("claimCaptureKey")) return claimCaptureKey(args);
    if (operation == QStringLiteral("recentLinks")) {
        QList<RecentLink> links;
        for (const QJsonValue& link : args.value(QStringLiteral("links")).toArray())
            links.append({link[QStringLiteral("label")].toString(), link[QStringLiteral("text")].toString()});
        tray_->setRecent(std::move(links));
        return QJsonValue(QJsonValue::Null);
    }
    return std::unexpected(QStringLiteral("unknown desktop operation: %1").arg(operation));
}

// Each call replaces all the settings: a value left out is read as false or empty, not kept from
// the call before.
QJsonObject Desktop::configure(const QJsonObject& args) {
    const QJsonObject texts = args.value(QStringLiteral("texts")).toObject();
    keepInTray_ = args.value(QStringLiteral("keepInTray")).toBool();
    noticeShown_ = args.value(QStringLiteral("trayNoticeShown")).toBool();
    notifications_ = args.value(QStringLiteral("notifications")).toBool();
    keptInTrayText_ = texts.value(QStringLiteral("keptInTray")).toString();
    capture::setMarkupTexts(capture::markupTextsFrom(texts.value(QStringLiteral("markup")).toObject()));
    // Without a tray host nothing changes: the window closes as it always did.
    const bool trayShown = Tray::hostAvailable();
    if (trayShown) tray_->show(trayTexts(texts));
    else tray_->hide();
    const QString shortcut = configureShortcut(shortcut_, args.value(QStringLiteral("shortcutEnabled")).toBool(),
                                               args.value(QStringLiteral("shortcut")).toString());
    const QString captureShortcut =
        configureShortcut(captureShortcut_, args.value(QStringLiteral("captureShortcutEnabled")).toBool(),
                          args.value(QStringLiteral("captureShortcut")).toString());
    capturer_->setEditBeforeUpload(args.value(QStringLiteral("captureEdit")).toBool());
    captureCopyFolder_ = args.value(QStringLiteral("captureCopyFolder")).toString();
    // The pages listen from the moment they configure: what waited goes now.
    configured_ = true;
    // configured_ has to be true by now, or uploadPaths would put the paths back on hold. Emptying
    // the list as it is taken keeps a later configure from sending them again.
    for (const QStringList& paths : std::exchange(heldPaths_, {})) uploadPaths(paths);
    return {{QStringLiteral("tray"), trayShown},
            {QStringLiteral("shortcut"), shortcut},
            {QStringLiteral("captureShortcut"), captureShortcut},
            {QStringLiteral("capturePortal"), capture::Capturer::usesPortal()}};
}

// Answers from the slot when the request is unchanged. If Ctrl+Alt+U was registered, asking for it
// again returns "registered" without a new grab; had it been "taken", the grab is tried once more.
// The first call always goes through, since an empty `asked` equals no request.
QString Desktop::configureShortcut(ShortcutSlot& slot, bool enabled, const QString& keys) {
    const std::pair<bool, QString> asked{enabled, keys};
    // Keys another program held may have been freed since: those are tried again.
    if (slot.asked == asked && slot.state != QStringLiteral("taken")) return slot.state;
    slot.asked = asked;
    if (!enabled) {
        slot.keys->clear();
        return slot.state = QStringLiteral("off");
    }
    return slot.state = outcomeName(slot.keys->set(QKeySequence::fromString(keys, QKeySequence::PortableText)));
}

void Desktop::startCapture(capture::CaptureMode mode) {
    if (capturer_->running()) return;
    // The window steps aside so that it is not in the picture; the portal's picker needs no room.
    const bool hide = !capture::Capturer::usesPortal() && window_.isVisible() && window_.isActiveWindow();
    if (!hide) return capturer_->start(mode);
    // Set only when the window is really hidden here, so that the end of the capture does not
    // bring up a window the user had put away.
    hiddenForCapture_ = true;
    window_.hide();
    // Long enough for the window system to draw what was under the window.
    QTimer::singleShot(300, this, [this, mode] { capturer_->start(mode); });
}

void Desktop::captured(const QImage& picture) {
    if (std::exchange(hiddenForCapture_, false)) showWindow();
    commands::Json event{{"from", "capture"}};
    if (!captureCopyFolder_.isEmpty()) {
        const auto kept = capture::keepCopy(picture, captureCopyFolder_, QDateTime::currentDateTime());
        // A failed local copy does not stop the upload; the error travels in the same event as the
        // picture.
        if (!kept) event["copyError"] = kept.error().toStdString();
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Base64 lets the PNG's bytes travel inside JSON at the cost of a third more size: 3 MB become
    // 4 MB of text.
    event["image"] = png.toBase64().toStdString();
    if (!configured_) return;
    bridge_.publish("quick-upload", event);
}

QJsonValue Desktop::claimCaptureKey(const QJsonObject& args) {
    const QString wanted = args.value(QStringLiteral("key")).toString();
    const QJsonValue taken = args.value(QStringLiteral("at"));
    // JSON numbers are doubles, which hold present-day milliseconds since the epoch exactly.
    // Without a number the current time counts.
    const QDateTime at = taken.isDouble() ? QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(taken.toDouble()))
                                          : QDateTime::currentDateTime();
    auto claimed = capture::claimCaptureKey(capture::captureKeysRecord(), wanted.toStdString(), at);
    if (claimed) return QString::fromStdString(*claimed);
    // The capture still goes, under the key it asked for.
    std::fprintf(stderr, "skiff: the capture's key could not be kept apart from other captures: %s\n",
                 qUtf8Printable(claimed.error()));
    return wanted;
}

bool Desktop::notify(const QJsonObject& args) {
    if (!notifications_ || (window_.isVisible() && window_.isActiveWindow())) return false;
    notifier_->notify(args.value(QStringLiteral("title")).toString(), args.value(QStringLiteral("body")).toString());
    return true;
}

// False leaves the close to the caller. The window hides only while the tray icon is visible,
// since that icon is the way back to it.
bool Desktop::closeToTray() {
    if (!keepInTray_ || !tray_->isVisible()) return false;
    window_.hide();
    if (!noticeShown_) {
        // Set at once, so a second close in this run stays quiet; the event tells the pages, whose
        // next configure overwrites this flag. The notice goes straight to the notifier and so
        // appears even with notifications turned off.
        noticeShown_ = true;
        notifier_->notify(QStringLiteral("Skiff"), keptInTrayText_);
        bridge_.publish("tray-notice-shown", commands::Json::object());
    }
    return true;
}

void Desktop::showWindow() {
    if (window_.isMinimized()) window_.showNormal();
    else window_.show();
    window_.raise();
    window_.activateWindow();
}

// Qt counts a minimized window as visible, so it is checked separately: toggling restores it
// instead of hiding it.
void Desktop::toggleWindow() {
    if (window_.isVisible() && !window_.isMinimized()) window_.hide();
    else showWindow();
}

// Each call stays a batch of its own, held or not: two calls made before configure become two
// events, in the order they came.
void Desktop::uploadPaths(const QStringList& paths) {
    if (!configured_) return heldPaths_.append(paths);
    commands::Json list = commands::Json::array();
    for (const QString& path : paths) list.push_back(path.toStdString());
    bridge_.publish("quick-upload", commands::Json{{"from", "paths"}, {"paths", std::move(list)}});
}

// The event names only the source; no clipboard content or file list goes with it.
void Desktop::quickUpload(const char* from) { bridge_.publish("quick-upload", commands::Json{{"from", from}}); }

}  // namespace skiff::shell
