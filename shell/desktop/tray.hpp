// The tray icon and its menu: Show Skiff, Upload clipboard, Upload files…,
// Capture region, Capture screen,
// the last links uploaded (a click copies one), Quit. A left click shows or
// hides the window. Its texts come from the pages, in the language set there.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

namespace skiff::shell {

struct TrayTexts {
    QString show;
    QString uploadClipboard;
    QString uploadFiles;
    QString captureRegion;
    QString captureScreen;
    QString noRecent;
    QString quit;
};

struct RecentLink {
    QString label;  // what the menu shows: the object key
    QString text;   // what a click copies: the link in the chosen format
};

class Tray : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kRecentLinks = 5;

    explicit Tray(QObject* parent = nullptr);
    ~Tray() override;

    // Whether a tray host (StatusNotifierItem watcher, XEmbed tray, Windows' notification area) is there now.
    static bool hostAvailable();

    void show(const TrayTexts& texts);
    void hide();
    bool isVisible() const;
    // The newest first; only the first kRecentLinks are listed.
    void setRecent(QList<RecentLink> links);

    QSystemTrayIcon* icon() const { return icon_; }

Q_SIGNALS:
    void toggleWindow();
    void showWindow();
    void uploadClipboard();
    void uploadFiles();
    void captureRegion();
    void captureScreen();
    void quit();

private:
    void rebuildMenu();

    QSystemTrayIcon* icon_;
    QMenu* menu_;
    TrayTexts texts_;
    QList<RecentLink> recent_;
};

}  // namespace skiff::shell
