// Notifications on Windows: the tray icon's message, which Windows shows as a
// toast; clicking it is the tray's messageClicked. The command line shows an
// icon of its own for the message, and keeps it while the toast is up.
#include <QIcon>
#include <QSystemTrayIcon>
#include <QTimer>

#include "desktop/notifier.hpp"

namespace skiff::shell {
namespace {

constexpr int kOwnIconMs = 6000;

class TrayNotifier final : public Notifier {
public:
    TrayNotifier(QSystemTrayIcon* tray, QObject* parent) : Notifier(parent), tray_(tray), ownIcon_(tray == nullptr) {
        if (ownIcon_) tray_ = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/skiff-32.png")), this);
        connect(tray_, &QSystemTrayIcon::messageClicked, this, &Notifier::clicked);
    }

    void notify(const QString& title, const QString& body) override {
        if (ownIcon_) tray_->show();
        if (tray_->isVisible()) tray_->showMessage(title, body, QSystemTrayIcon::Information);
        QTimer::singleShot(ownIcon_ ? kOwnIconMs : 0, this, &Notifier::settled);
    }

private:
    QSystemTrayIcon* tray_;
    bool ownIcon_;
};

}  // namespace

Notifier* Notifier::create(QSystemTrayIcon* tray, QObject* parent) { return new TrayNotifier(tray, parent); }

bool Notifier::needsWidgets() { return true; }

}  // namespace skiff::shell
