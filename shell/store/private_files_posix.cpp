/*
 * Creates the data folder and its files through POSIX calls and narrows their modes to the owner.
 * Both functions first make sure the path exists, then read its real mode with stat and hand it to
 * narrow, since a creation mode has no effect on something that was already there.
 */
#include "store/private_files.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace skiff::store {
namespace {

// Reads errno, so it must be called right after the failing system call, before another one
// overwrites it.
QString failure(const char* what, const QString& path) {
    return QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Keeps the owner's bits as they are: a file the user made read-only stays so.
std::expected<void, QString> narrow(const QString& path, const QByteArray& native, const struct stat& info) {
    const mode_t mode = info.st_mode & 07777;
    if ((mode & 077) == 0) return {};
    // 0644 becomes 0600 and 0755 becomes 0700; a file at 0400 has already returned above.
    if (::chmod(native.constData(), mode & 0700) != 0) return std::unexpected(failure("restrict", path));
    return {};
}

}  // namespace

std::expected<void, QString> makePrivateFolder(const QString& folder) {
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) return std::unexpected(QStringLiteral("cannot create %1").arg(parent));
    const QByteArray native = QFile::encodeName(folder);
    // An existing path is no error yet: stat below tells a folder from a file of that name.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return std::unexpected(failure("create", folder));
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) return std::unexpected(failure("create", folder));
    if (!S_ISDIR(info.st_mode)) return std::unexpected(QStringLiteral("cannot create %1: it is not a folder").arg(folder));
    return narrow(folder, native, info);
}

std::expected<void, QString> makePrivateFile(const QString& path, bool create) {
    const QByteArray native = QFile::encodeName(path);
    if (create) {
        // Without O_TRUNC an existing database keeps its content; 0600 applies only to a file made
        // here.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return std::unexpected(failure("create", path));
        ::close(fd);
    }
    struct stat info {};
    if (::stat(native.constData(), &info) != 0) {
        if (errno == ENOENT && !create) return {};
        return std::unexpected(failure("read the mode of", path));
    }
    return narrow(path, native, info);
}

}  // namespace skiff::store
