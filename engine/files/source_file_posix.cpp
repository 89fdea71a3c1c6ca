#include "files/source_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/system_error.hpp"

namespace skiff::files {

std::expected<SourceFile, std::string> SourceFile::open(const std::string& path) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer, for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // A socket cannot be opened at all; it is still "not a regular file".
        struct stat info {};
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return std::unexpected(std::string(kNotARegularFile));
        return std::unexpected(systemDescription(error));
    }
    SourceFile file(fd, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(lastSystemDescription());
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string(kNotARegularFile));
    // Reads of a regular file never wait anyway; the flag is cleared to read as
    // usual. It stays on a file of no size: a pseudo-file of that kind (procfs)
    // that would wait for bytes, such as /proc/kmsg, fails its read at once.
    const int flags = ::fcntl(fd, F_GETFL);
    if (info.st_size > 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0))
        return std::unexpected(lastSystemDescription());
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    file.size_ = static_cast<std::uint64_t>(info.st_size);
    file.modified_ = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return file;
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_), modified_(other.modified_) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
    // Moving a file onto itself would otherwise close the descriptor and then keep its dead
    // number.
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
        modified_ = other.modified_;
    }
    return *this;
}

SourceFile::~SourceFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// May give fewer bytes than asked, so a caller that needs them all repeats the call until it has
// them or gets 0. Only an interrupted read is retried here.
std::expected<std::size_t, std::string> SourceFile::read(char* buffer, std::size_t length) {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, length);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(lastSystemDescription());
    }
}

std::expected<std::size_t, std::string> SourceFile::readAt(std::uint64_t offset, char* buffer,
                                                          std::size_t length) const {
    for (;;) {
        const ssize_t got = ::pread(static_cast<int>(handle_), buffer, length, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::unexpected(lastSystemDescription());
    }
}

// A position past the end is accepted; a read from there gives 0.
std::expected<void, std::string> SourceFile::seek(std::uint64_t offset) {
    if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) return std::unexpected(lastSystemDescription());
    return {};
}

}  // namespace skiff::files
