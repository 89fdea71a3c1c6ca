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
    static Notifier* create(QSystemTrayIcon* tray, QObject* parent);

    virtual void notify(const QString& title, const QString& body) = 0;

Q_SIGNALS:
    void clicked();

protected:
    using QObject::QObject;
};

}  // namespace skiff::shell
