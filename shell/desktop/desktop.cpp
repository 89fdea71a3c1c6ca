#include "desktop/desktop.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWidget>

#include <utility>

#include "bridge/bridge.hpp"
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

TrayTexts trayTexts(const QJsonObject& texts) {
    const auto text = [&texts](const char* name) { return texts.value(QLatin1String(name)).toString(); };
    return {text("show"), text("uploadClipboard"), text("uploadFiles"), text("noRecent"), text("quit")};
}

}  // namespace

Desktop::Desktop(Bridge& bridge, QWidget& window, QObject* parent)
    : QObject(parent),
      bridge_(bridge),
      window_(window),
      tray_(new Tray(this)),
      shortcut_(GlobalShortcut::create(this)),
      notifier_(Notifier::create(tray_->icon(), this)) {
    connect(tray_, &Tray::toggleWindow, this, &Desktop::toggleWindow);
    connect(tray_, &Tray::showWindow, this, &Desktop::showWindow);
    connect(tray_, &Tray::uploadClipboard, this, [this] { quickUpload("clipboard"); });
    connect(tray_, &Tray::uploadFiles, this, [this] { quickUpload("files"); });
    connect(tray_, &Tray::quit, this, &Desktop::quitRequested);
    connect(shortcut_, &GlobalShortcut::activated, this, [this] { quickUpload("clipboard"); });
    connect(notifier_, &Notifier::clicked, this, [this] {
        showWindow();
        bridge_.publish("show-transfer", commands::Json::object());
    });
}

void Desktop::invoke(int callId, const QString& operation, const QString& argsJson) {
    replyLater(this, callId, run(operation, argsJson));
}

std::expected<QJsonValue, QString> Desktop::run(const QString& operation, const QString& argsJson) {
    const QJsonObject args = QJsonDocument::fromJson(argsJson.toUtf8()).object();
    if (operation == QStringLiteral("configure")) return configure(args);
    if (operation == QStringLiteral("notify")) return notify(args);
    if (operation == QStringLiteral("recentLinks")) {
        QList<RecentLink> links;
        for (const QJsonValue& link : args.value(QStringLiteral("links")).toArray())
            links.append({link[QStringLiteral("label")].toString(), link[QStringLiteral("text")].toString()});
        tray_->setRecent(std::move(links));
        return QJsonValue(QJsonValue::Null);
    }
    return std::unexpected(QStringLiteral("unknown desktop operation: %1").arg(operation));
}

QJsonObject Desktop::configure(const QJsonObject& args) {
    const QJsonObject texts = args.value(QStringLiteral("texts")).toObject();
    keepInTray_ = args.value(QStringLiteral("keepInTray")).toBool();
    noticeShown_ = args.value(QStringLiteral("trayNoticeShown")).toBool();
    notifications_ = args.value(QStringLiteral("notifications")).toBool();
    keptInTrayText_ = texts.value(QStringLiteral("keptInTray")).toString();
    // Without a tray host nothing changes: the window closes as it always did.
    const bool trayShown = Tray::hostAvailable();
    if (trayShown) tray_->show(trayTexts(texts));
    else tray_->hide();
    const QString shortcut = configureShortcut(args.value(QStringLiteral("shortcutEnabled")).toBool(),
                                               args.value(QStringLiteral("shortcut")).toString());
    // The pages listen from the moment they configure: what waited goes now.
    configured_ = true;
    for (const QStringList& paths : std::exchange(heldPaths_, {})) uploadPaths(paths);
    return {{QStringLiteral("tray"), trayShown}, {QStringLiteral("shortcut"), shortcut}};
}

QString Desktop::configureShortcut(bool enabled, const QString& keys) {
    const std::pair<bool, QString> asked{enabled, keys};
    // Keys another program held may have been freed since: those are tried again.
    if (shortcutAsked_ == asked && shortcutState_ != QStringLiteral("taken")) return shortcutState_;
    shortcutAsked_ = asked;
    if (!enabled) {
        shortcut_->clear();
        return shortcutState_ = QStringLiteral("off");
    }
    return shortcutState_ = outcomeName(shortcut_->set(QKeySequence::fromString(keys, QKeySequence::PortableText)));
}

bool Desktop::notify(const QJsonObject& args) {
    if (!notifications_ || (window_.isVisible() && window_.isActiveWindow())) return false;
    notifier_->notify(args.value(QStringLiteral("title")).toString(), args.value(QStringLiteral("body")).toString());
    return true;
}

bool Desktop::closeToTray() {
    if (!keepInTray_ || !tray_->isVisible()) return false;
    window_.hide();
    if (!noticeShown_) {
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

void Desktop::toggleWindow() {
    if (window_.isVisible() && !window_.isMinimized()) window_.hide();
    else showWindow();
}

void Desktop::uploadPaths(const QStringList& paths) {
    if (!configured_) return heldPaths_.append(paths);
    commands::Json list = commands::Json::array();
    for (const QString& path : paths) list.push_back(path.toStdString());
    bridge_.publish("quick-upload", commands::Json{{"from", "paths"}, {"paths", std::move(list)}});
}

void Desktop::quickUpload(const char* from) { bridge_.publish("quick-upload", commands::Json{{"from", from}}); }

}  // namespace skiff::shell
