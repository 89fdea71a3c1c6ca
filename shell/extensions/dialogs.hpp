// The system's open dialogs for the pages, published on the web channel as
// "dialog". Calls and replies work like the store's: invoke(callId, operation,
// argsJson), answered by replied(callId, ok, json). The one operation, "open",
// takes {"directory": bool} and answers the chosen absolute paths, or null when
// the user cancels. Several files or folders may be chosen at once; the dialog
// sets no title, start folder or filter.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace skiff::shell {

class Dialogs : public QObject {
    Q_OBJECT

public:
    explicit Dialogs(QObject* parent = nullptr);

    // The window the dialogs belong to; they block it, not the event loop.
    void setWindow(QWidget* window) { window_ = window; }

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);

private:
    void reply(int callId, bool ok, const QString& json);

    QPointer<QWidget> window_;
};

}  // namespace skiff::shell
