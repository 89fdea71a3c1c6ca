// A local file read whole for the page, with a limit in bytes: only a regular
// file is read. A FIFO, a socket or a device named where a file is expected
// (RCLONE_CONFIG=/some/fifo) is refused before it could block the reader,
// and one put in the file's place between the look and the open is refused
// too, without waiting on it.
#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

namespace skiff::shell {

struct FileRefusal {
    enum class Why { Missing, NotAFile, TooLarge, Unreadable };
    Why why = Why::Unreadable;
    QString detail;  // the system's words, for Unreadable
};

// The whole file when it is a regular file of at most `maxBytes`.
std::expected<QByteArray, FileRefusal> readRegularFile(const QString& path, qint64 maxBytes);

}  // namespace skiff::shell
