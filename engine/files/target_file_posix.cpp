/*
 * Writes a file through a descriptor that one TargetFile owns, and moves finished files by path.
 * Opening takes the length already on disk as the starting size, append and truncate keep that
 * size in step, and close syncs and gives the descriptor up. The destructor closes without
 * syncing, so close has to be called, and its result checked, before the file is renamed to its
 * final name.
 */
#include "files/target_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "files/system_error.hpp"

namespace skiff::files {

std::expected<TargetFile, std::string> TargetFile::openForAppend(const std::string& path) {
    // O_APPEND puts each write at the current end, so no seek is needed after opening or
    // truncating.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(lastSystemDescription());
    // Owned from here on, so the early return below closes the descriptor.
    TargetFile file(fd, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(lastSystemDescription());
    file.size_ = static_cast<std::uint64_t>(info.st_size);
    return file;
}

TargetFile::TargetFile(TargetFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

TargetFile& TargetFile::operator=(TargetFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
    }
    return *this;
}

TargetFile::~TargetFile() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

std::expected<void, std::string> TargetFile::append(std::string_view bytes) {
    // A write may take only part of the bytes: if 60 of 100 go out, the next round offers the
    // other 40. After a failure size_ still counts what was written.
    while (!bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(lastSystemDescription());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
    return {};
}

std::expected<void, std::string> TargetFile::truncate() {
    if (::ftruncate(static_cast<int>(handle_), 0) != 0) return std::unexpected(lastSystemDescription());
    size_ = 0;
    return {};
}

std::expected<void, std::string> TargetFile::close() {
    // Given up first, so the destructor cannot close the same number again, by then perhaps
    // another file's.
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    const bool synced = ::fsync(fd) == 0;
    // Kept now because the close below may overwrite errno.
    const int syncError = errno;
    if (::close(fd) != 0) return std::unexpected(lastSystemDescription());
    if (!synced) return std::unexpected(systemDescription(syncError));
    return {};
}

std::expected<void, std::string> replaceFile(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(lastSystemDescription());
    return {};
}

std::expected<bool, std::string> moveFileKeeping(const std::string& from, const std::string& to) {
    // The kernel checks and renames in one step, so a file that appears at the last moment is not
    // replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS) return std::unexpected(lastSystemDescription());
    // A file system without the flag: a second name cannot be given over an existing one either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST) return false;
        return std::unexpected(lastSystemDescription());
    }
    ::unlink(from.c_str());
    return true;
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace skiff::files
