#include "files/source_file.hpp"

#include <algorithm>
#include <utility>

#include "files/system_error.hpp"
#include "files/windows_handles.hpp"

namespace skiff::files {

namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// One ReadFile; the end of the file reads as 0 bytes, whichever way the system says it.
std::expected<std::size_t, std::string> readFile(HANDLE handle, char* buffer, std::size_t length,
                                                 OVERLAPPED* at) {
    DWORD got = 0;
    if (ReadFile(handle, buffer, static_cast<DWORD>(std::min<std::size_t>(length, 1u << 30)), &got, at))
        return static_cast<std::size_t>(got);
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    return std::unexpected(systemDescription(static_cast<int>(error)));
}

}  // namespace

std::expected<SourceFile, std::string> SourceFile::open(const std::string& path) {
    // Opened as a file, which a folder cannot be: that failure is told apart
    // afterwards, as a socket's is on POSIX.
    const HANDLE handle = windows::openForReading(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (windows::isFolder(path)) return std::unexpected(std::string(kNotARegularFile));
        return std::unexpected(systemDescription(static_cast<int>(error)));
    }
    SourceFile file(reinterpret_cast<std::intptr_t>(handle), 0);
    // A device has no file information to give: it is told apart first.
    if (!windows::isOnDisk(handle)) return std::unexpected(std::string(kNotARegularFile));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::unexpected(lastSystemDescription());
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::unexpected(std::string(kNotARegularFile));
    file.size_ = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    file.modified_ = windows::unixNanoseconds(info.ftLastWriteTime);
    return file;
}

SourceFile::SourceFile(SourceFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_), modified_(other.modified_) {}

SourceFile& SourceFile::operator=(SourceFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(native(handle_));
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
        modified_ = other.modified_;
    }
    return *this;
}

SourceFile::~SourceFile() {
    if (handle_ != -1) CloseHandle(native(handle_));
}

std::expected<std::size_t, std::string> SourceFile::read(char* buffer, std::size_t length) {
    return readFile(native(handle_), buffer, length, nullptr);
}

// The offset goes with the call, so threads reading different parts never
// race on a shared position. (On a handle opened for synchronous reads the
// system moves the position too; read() and readAt() are not mixed on one file.)
std::expected<std::size_t, std::string> SourceFile::readAt(std::uint64_t offset, char* buffer,
                                                          std::size_t length) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return readFile(native(handle_), buffer, length, &at);
}

std::expected<void, std::string> SourceFile::seek(std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(native(handle_), to, nullptr, FILE_BEGIN)) return std::unexpected(lastSystemDescription());
    return {};
}

}  // namespace skiff::files
