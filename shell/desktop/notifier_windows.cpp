// Notifications on Windows: the tray icon's message, which Windows shows as a
// toast; clicking it is the tray's messageClicked.
#include <QSystemTrayIcon>

#include "desktop/notifier.hpp"

namespace skiff::shell {
namespace {

class TrayNotifier final : public Notifier {
public:
    TrayNotifier(QSystemTrayIcon* tray, QObject* parent) : Notifier(parent), tray_(tray) {
        if (tray_) connect(tray_, &QSystemTrayIcon::messageClicked, this, &Notifier::clicked);
    }

    void notify(const QString& title, const QString& body) override {
        if (tray_ && tray_->isVisible()) tray_->showMessage(title, body, QSystemTrayIcon::Information);
    }

private:
    QSystemTrayIcon* tray_;
};

}  // namespace

Notifier* Notifier::create(QSystemTrayIcon* tray, QObject* parent) { return new TrayNotifier(tray, parent); }

}  // namespace skiff::shell
