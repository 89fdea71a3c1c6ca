// What a later start of Skiff hands to the one already running, and its
// answer: one line of JSON each way over the instance's local socket.
//
//   request  {"skiff": 1, "action": "show"}                  show and raise the window
//            {"skiff": 1, "action": "upload", "paths": [...]} upload these files and
//                                                              folders (absolute paths)
//            {"skiff": 1, "action": "capture"}               capture a region and upload it
//   reply    {"skiff": 1, "taken": true}
//            {"skiff": 1, "taken": false, "reason": "..."}
//
// "skiff" is the version of the exchange; a running Skiff refuses versions
// and actions it does not know, so that a newer start can tell and carry on
// by itself. Further actions (a screen capture, say) join as new words.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <expected>

namespace skiff::instance {

inline constexpr int kHandOverVersion = 1;
// A request is read up to its newline; anything longer than this is refused.
inline constexpr qsizetype kMaxMessageBytes = 4 * 1024 * 1024;

struct HandOver {
    enum class Action { Show, Upload, Capture };
    Action action = Action::Show;
    QStringList paths;  // upload: absolute paths
};

struct HandOverReply {
    bool taken = false;
    QString reason;  // why not, when not taken
};

// Each ends with the newline that closes the message.
QByteArray encodeHandOver(const HandOver& handOver);
QByteArray encodeReply(const HandOverReply& reply);

// The line without its newline; the error says what is wrong with it.
std::expected<HandOver, QString> decodeHandOver(const QByteArray& line);
std::expected<HandOverReply, QString> decodeReply(const QByteArray& line);

}  // namespace skiff::instance
