// The system clipboard for the pages, published on the web channel as
// "clipboard". Calls and replies work like the store's: invoke(callId,
// operation, argsJson), answered by replied(callId, ok, json).
//
//   hasText / readText     plain text (not the text form of copied files)
//   hasImage / readImage   an image, read as Base64 of a PNG file
//   hasFiles / readFiles   copied local files and folders, as absolute paths
//   writeText {"text"}     puts plain text on the clipboard
#pragma once

#include <QObject>
#include <QString>

#include <expected>

class QClipboard;
class QJsonValue;

namespace skiff::shell {

class Clipboard : public QObject {
    Q_OBJECT

public:
    // The application's clipboard when none is given.
    explicit Clipboard(QClipboard* clipboard = nullptr, QObject* parent = nullptr);

    Q_INVOKABLE void invoke(int callId, const QString& operation, const QString& argsJson);

    // The work behind invoke, answered at once; the value or the error text.
    std::expected<QJsonValue, QString> run(const QString& operation, const QString& argsJson);

Q_SIGNALS:
    void replied(int callId, bool ok, const QString& json);

private:
    QClipboard* clipboard_;
};

}  // namespace skiff::shell
