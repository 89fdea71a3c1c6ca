/*
 * Reads a whole regular file on Windows, refusing it by kind and size before the open and by size
 * again after the read.
 */
#include "extensions/regular_file.hpp"

#include <QFile>
#include <QFileInfo>

namespace skiff::shell {

std::expected<QByteArray, FileRefusal> readRegularFile(const QString& path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.exists()) return std::unexpected(FileRefusal{FileRefusal::Why::Missing, {}});
    // A named pipe (\\.\pipe\...) or a device (\\.\COM1) is no plain file.
    if (!info.isFile() || path.startsWith(QStringLiteral("\\\\.\\")) || path.startsWith(QStringLiteral("//./")))
        return std::unexpected(FileRefusal{FileRefusal::Why::NotAFile, {}});
    if (info.size() > maxBytes) return std::unexpected(FileRefusal{FileRefusal::Why::TooLarge, {}});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::unexpected(FileRefusal{FileRefusal::Why::Unreadable, file.errorString()});
    // One byte past the limit is asked for, which shows a file that grew since its size was looked
    // at: with a limit of 10, getting 11 bytes means too large.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) return std::unexpected(FileRefusal{FileRefusal::Why::TooLarge, {}});
    return bytes;
}

}  // namespace skiff::shell
