/*
 * Keeps the system tray icon and its menu and passes the user's choices on as signals; only a
 * click on a recent link is handled here, by copying its text to the clipboard. Both show and
 * setRecent store what they are given and rebuild the menu from texts_ and recent_, so either can
 * change without the other being sent again.
 */
#include "desktop/tray.hpp"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSystemTrayIcon>

namespace skiff::shell {
namespace {

constexpr int kLabelWidth = 48;

// The end of a long key says most; "&" would otherwise mark a mnemonic.
QString menuLabel(const QString& label) {
    // A label of 60 characters becomes the ellipsis and its last 47, so 48 in all. Doubling "&"
    // comes after the cut, so a pair is never split.
    const QString shown = label.size() <= kLabelWidth ? label : QStringLiteral("…") + label.right(kLabelWidth - 1);
    return QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

Tray::Tray(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)), menu_(new QMenu()) {
    icon_->setToolTip(QStringLiteral("Skiff"));
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a plain click toggles the window; the context menu opens by itself.
        if (reason == QSystemTrayIcon::Trigger) Q_EMIT toggleWindow();
    });
}

// The menu has no parent widget (QSystemTrayIcon is no widget), so it is deleted here.
Tray::~Tray() { delete menu_; }

bool Tray::hostAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void Tray::show(const TrayTexts& texts) {
    texts_ = texts;
    rebuildMenu();
    // The icon is set once, at the first show, and kept afterwards.
    if (icon_->icon().isNull()) icon_->setIcon(QApplication::windowIcon());
    icon_->show();
}

void Tray::hide() { icon_->hide(); }

bool Tray::isVisible() const { return icon_->isVisible(); }

void Tray::setRecent(QList<RecentLink> links) {
    recent_ = std::move(links);
    // The test keeps resize from padding a short list with empty links.
    if (recent_.size() > kRecentLinks) recent_.resize(kRecentLinks);
    rebuildMenu();
}

// Rebuilt rather than edited: a StatusNotifierItem host reads the whole layout again anyway.
void Tray::rebuildMenu() {
    // Clearing also deletes the menu's own actions, and their connections go with them.
    menu_->clear();
    menu_->addAction(texts_.show, this, &Tray::showWindow);
    menu_->addSeparator();
    menu_->addAction(texts_.uploadClipboard, this, &Tray::uploadClipboard);
    menu_->addAction(texts_.uploadFiles, this, &Tray::uploadFiles);
    menu_->addAction(texts_.captureRegion, this, &Tray::captureRegion);
    menu_->addAction(texts_.captureScreen, this, &Tray::captureScreen);
    menu_->addSeparator();
    if (recent_.isEmpty()) menu_->addAction(texts_.noRecent)->setEnabled(false);
    for (const RecentLink& link : recent_) {
        QAction* action = menu_->addAction(menuLabel(link.label));
        action->setToolTip(link.text);
        // The lambda holds its own copy of the text, since link is a reference into recent_, which
        // the next setRecent replaces.
        connect(action, &QAction::triggered, this, [text = link.text] { QGuiApplication::clipboard()->setText(text); });
    }
    menu_->addSeparator();
    menu_->addAction(texts_.quit, this, &Tray::quit);
}

}  // namespace skiff::shell
