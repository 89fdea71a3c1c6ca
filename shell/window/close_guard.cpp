/*
 * Lets the window close at once when no uploads run, and otherwise asks and acts on the answer.
 * The phase goes from Open to Asking, then back to Open or on to Quitting. While quitting, cancel
 * answers and bridge events both lead to the same check, which ends the event loop once nothing is
 * left; a single-shot timer ends it regardless.
 */
#include "window/close_guard.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

#include "bridge/bridge.hpp"
#include "window/close_question.hpp"

namespace skiff::shell {

CloseGuard::CloseGuard(Bridge& bridge, std::function<QString()> locale, QWidget& window, QObject* parent)
    : QObject(parent), bridge_(bridge), locale_(std::move(locale)), window_(window) {
    deadline_.setSingleShot(true);
    deadline_.setInterval(kQuitWait);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        std::fprintf(stderr, "skiff: quitting without waiting longer for %zu upload(s)\n", bridge_.uploads().runningCount());
        finish();
    });
    // The watch has taken each report in by the time it is emitted.
    connect(&bridge_, &Bridge::emitted, this, [this] {
        if (phase_ == Phase::Quitting) settle();
    });
}

bool CloseGuard::allowClose() {
    // A repeated close request while the question is open or the quit is under way is refused, so
    // no second question appears.
    if (phase_ != Phase::Open) return false;
    const auto running = static_cast<qsizetype>(bridge_.uploads().runningCount());
    if (running == 0) return true;
    ask(running);
    return false;
}

void CloseGuard::ask(qsizetype running) {
    phase_ = Phase::Asking;
    // Items that end while the user decides must reach the history even if the answer is to quit.
    bridge_.uploads().startKeeping();
    const CloseQuestion question = makeCloseQuestion(&window_, closeQuestionTexts(locale_(), running));
    question_ = question.box;
    if (beforeAsking_) beforeAsking_();
    // Any answer but the quit button, Escape included, counts as keeping the uploads.
    connect(question.box, &QDialog::finished, this,
            [this, box = question.box, quit = question.quit] { answered(box->clickedButton() == quit); });
    question.box->open();
}

void CloseGuard::answered(bool quit) {
    if (!quit) {
        phase_ = Phase::Open;
        bridge_.uploads().stopKeeping();
        return;
    }
    startQuitting();
}

void CloseGuard::startQuitting() {
    phase_ = Phase::Quitting;
    // The window goes now; the process stays until the uploads have wound down.
    QApplication::setQuitOnLastWindowClosed(false);
    window_.hide();
    commands::Registry* registry = bridge_.registry();
    for (const std::string& id : bridge_.uploads().running()) {
        // Counted before the call, so an event emitted during it cannot end the wait early. With
        // two items, one of which fails to start, the count goes 1, 2, 1.
        ++pendingCancels_;
        const bool started =
            registry && registry->call("r2_cancel_upload", commands::Json{{"fileId", id}}.dump(), [this](auto) {
                QMetaObject::invokeMethod(this, [this] {
                    --pendingCancels_;
                    settle();
                }, Qt::QueuedConnection);
            });
        if (!started) --pendingCancels_;
    }
    deadline_.start();
    // Needed when every item ended while the user was deciding: no answer or report may follow to
    // trigger the check.
    settle();
}

void CloseGuard::settle() {
    if (pendingCancels_ == 0 && bridge_.uploads().runningCount() == 0) finish();
}

void CloseGuard::finish() {
    deadline_.stop();
    QCoreApplication::quit();
}

}  // namespace skiff::shell
