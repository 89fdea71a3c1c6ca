// Closing the window while uploads run: the user is asked first. "Keep
// uploading" leaves everything as it was; "Cancel uploads and quit" hides the
// window, cancels every running item through r2_cancel_upload (which aborts
// its multipart upload) and ends the event loop once each cancel has answered
// and each item has sent its final report, or after kQuitWait at the latest.
// The event loop runs all the while, so the page keeps writing the history.
// Without running uploads the window closes at once.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QMessageBox;
class QWidget;

namespace skiff::shell {

class Bridge;

class CloseGuard : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kQuitWait{5000};

    // `locale` answers the settings record's language when the question is asked.
    CloseGuard(Bridge& bridge, std::function<QString()> locale, QWidget& window, QObject* parent = nullptr);

    // The window's close request: true when it may close now.
    bool allowClose();

    // Called just before the question opens: it is asked on the window, which
    // must then be on the screen (Quit from the tray asks with the window hidden).
    void setBeforeAsking(std::function<void()> show) { beforeAsking_ = std::move(show); }

private:
    std::function<void()> beforeAsking_;
    enum class Phase { Open, Asking, Quitting };

    void ask(qsizetype running);
    void answered(bool quit);
    void startQuitting();
    void settle();
    void finish();

    Bridge& bridge_;
    std::function<QString()> locale_;
    QWidget& window_;
    Phase phase_ = Phase::Open;
    QPointer<QMessageBox> question_;
    int pendingCancels_ = 0;
    QTimer deadline_;
};

}  // namespace skiff::shell
