// Desktop notifications: one message at a time, and a signal when the user
// clicks it. Each platform sends them its own way (the freedesktop
// Notifications service over D-Bus on Linux, the tray's balloon on Windows).
#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace skiff::shell {

class Notifier : public QObject {
    Q_OBJECT

public:
    // The implementation of the platform the program was built for; `tray`
    // is where Windows shows its message.
    // Without a tray (the command line), one is made for the message where
    // the platform speaks through it.
    static Notifier* create(QSystemTrayIcon* tray, QObject* parent);
    // Whether that needs a QApplication rather than a QCoreApplication.
    static bool needsWidgets();

    virtual void notify(const QString& title, const QString& body) = 0;

Q_SIGNALS:
    void clicked();
    // The message reached the desktop, or could not: a process that ends
    // after notifying waits for this.
    void settled();

protected:
    using QObject::QObject;
};

}  // namespace skiff::shell
