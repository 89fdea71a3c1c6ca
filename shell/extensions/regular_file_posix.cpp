#include "extensions/regular_file.hpp"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skiff::shell {
namespace {

std::unexpected<FileRefusal> refused(FileRefusal::Why why, int error = 0) {
    return std::unexpected(FileRefusal{why, error ? QString::fromLocal8Bit(std::strerror(error)) : QString()});
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::expected<QByteArray, FileRefusal> readRegularFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat seen {};
    // Looked at before it is opened: opening some devices does something.
    if (::stat(name.constData(), &seen) != 0)
        return errno == ENOENT || errno == ENOTDIR ? refused(FileRefusal::Why::Missing) : refused(FileRefusal::Why::Unreadable, errno);
    if (!S_ISREG(seen.st_mode)) return refused(FileRefusal::Why::NotAFile);
    if (seen.st_size > maxBytes) return refused(FileRefusal::Why::TooLarge);
    // Non-blocking, so that a FIFO put in its place since cannot hold the open.
    const Descriptor file{::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return refused(FileRefusal::Why::Unreadable, errno);
    struct stat opened {};
    if (::fstat(file.fd, &opened) != 0) return refused(FileRefusal::Why::Unreadable, errno);
    if (!S_ISREG(opened.st_mode)) return refused(FileRefusal::Why::NotAFile);
    if (opened.st_size > maxBytes) return refused(FileRefusal::Why::TooLarge);
    // One byte more than the limit tells a file that grew since from one that is exactly full.
    QByteArray bytes(qsizetype(maxBytes + 1), Qt::Uninitialized);
    qsizetype held = 0;
    while (held < bytes.size()) {
        const ssize_t read = ::read(file.fd, bytes.data() + held, size_t(bytes.size() - held));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return refused(FileRefusal::Why::Unreadable, errno);
        if (read == 0) break;
        held += read;
    }
    if (held > maxBytes) return refused(FileRefusal::Why::TooLarge);
    bytes.truncate(held);
    return bytes;
}

}  // namespace skiff::shell
