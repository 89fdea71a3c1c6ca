// Notifications through the freedesktop Notifications service on the session
// bus. The "default" action is what a click on the message sends back; only
// the ids of messages sent here count, other programs' clicks pass by.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>
#include <QVariantMap>

#include <cstdio>

#include "desktop/notifier.hpp"

namespace skiff::shell {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Sends each message with an asynchronous Notify call and stores the id the service answers in
// sent_. The service's later signals are checked against that set, and an id leaves it when its
// message is closed.
class DBusNotifier final : public Notifier {
    Q_OBJECT

public:
    explicit DBusNotifier(QObject* parent) : Notifier(parent) {
        // Connected by name through SLOT, so both handlers have to remain slots with parameters
        // that fit the signals' D-Bus types.
        QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                              SLOT(actionInvoked(uint, QString)));
        QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                                              SLOT(closed(uint, uint)));
    }

    void notify(const QString& title, const QString& body) override {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("dev.skiff.Skiff")}};
        // Notify takes its arguments by position and exact type, hence the casts. The 0 replaces
        // no earlier message, -1 leaves the display time to the service, and the actions are pairs
        // of key and label, here "default" with the title.
        call << QStringLiteral("Skiff") << uint(0) << QStringLiteral("dev.skiff.Skiff") << title << body
             << QStringList{QStringLiteral("default"), title} << hints << int(-1);
        // The call does not block, so a slow service cannot hold up the window.
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
            const QDBusPendingReply<uint> reply = *done;
            if (reply.isError())
                std::fprintf(stderr, "skiff: no notification: %s\n", qUtf8Printable(reply.error().message()));
            else
                sent_.insert(reply.value());
            done->deleteLater();
            // Emitted after an error too, so a process waiting to end is not left hanging.
            Q_EMIT settled();
        });
    }

private Q_SLOTS:
    void actionInvoked(uint id, const QString& action) {
        if (!sent_.contains(id) || action != QStringLiteral("default")) return;
        Q_EMIT clicked();
    }

    // The reason for closing, the second argument, makes no difference here.
    void closed(uint id, uint) { sent_.remove(id); }

private:
    QSet<uint> sent_;
};

}  // namespace

Notifier* Notifier::create(QSystemTrayIcon*, QObject* parent) { return new DBusNotifier(parent); }

// D-Bus works without widgets, so a QCoreApplication is enough.
bool Notifier::needsWidgets() { return false; }

}  // namespace skiff::shell

#include "notifier_dbus.moc"
