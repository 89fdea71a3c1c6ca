/*
 * Does the same work with Win32 handles, turning UTF-8 paths into wide text for each call. There
 * is no append mode here: writes go to the handle's file pointer, which opening sets to the end,
 * each write moves on and truncate takes back to the start. As on POSIX, only close flushes to the
 * disk; the destructor just closes the handle.
 */
#include "files/target_file.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "files/system_error.hpp"
#include "runtime/wide_text_windows.hpp"

namespace skiff::files {

namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::expected<TargetFile, std::string> TargetFile::openForAppend(const std::string& path) {
    // Others may read the file while it is open, but not write, rename or delete it, so close has
    // to come before a rename of this file.
    const HANDLE handle = CreateFileW(runtime::wideText(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::unexpected(lastSystemDescription());
    // Owned from here on, so both early returns below close the handle.
    TargetFile file(reinterpret_cast<std::intptr_t>(handle), 0);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return std::unexpected(lastSystemDescription());
    // A distance of zero from FILE_END is the end itself; without this move, resuming would
    // overwrite the first bytes.
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(handle, end, nullptr, FILE_END)) return std::unexpected(lastSystemDescription());
    file.size_ = static_cast<std::uint64_t>(size.QuadPart);
    return file;
}

TargetFile::TargetFile(TargetFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

TargetFile& TargetFile::operator=(TargetFile&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) CloseHandle(native(handle_));
        handle_ = std::exchange(other.handle_, -1);
        size_ = other.size_;
    }
    return *this;
}

TargetFile::~TargetFile() {
    if (handle_ != -1) CloseHandle(native(handle_));
}

std::expected<void, std::string> TargetFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        // WriteFile counts in 32 bits: a length of exactly 4 GiB would be cast to 0 and the loop
        // would never advance. Capped at 1 GiB, 3 GiB takes at least three rounds.
        const DWORD length = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(native(handle_), bytes.data(), length, &written, nullptr))
            return std::unexpected(lastSystemDescription());
        bytes.remove_prefix(written);
        size_ += written;
    }
    return {};
}

std::expected<void, std::string> TargetFile::truncate() {
    LARGE_INTEGER start{};
    // SetEndOfFile cuts the file at the pointer, so the pointer moves first; it also leaves the
    // next append starting at byte 0.
    if (!SetFilePointerEx(native(handle_), start, nullptr, FILE_BEGIN) || !SetEndOfFile(native(handle_)))
        return std::unexpected(lastSystemDescription());
    size_ = 0;
    return {};
}

std::expected<void, std::string> TargetFile::close() {
    // The member is cleared first, so the destructor does not close the handle a second time.
    const HANDLE handle = native(std::exchange(handle_, -1));
    const bool flushed = FlushFileBuffers(handle);
    // Read before CloseHandle can change it; it has meaning only when the flush failed.
    const DWORD flushError = GetLastError();
    if (!CloseHandle(handle)) return std::unexpected(lastSystemDescription());
    if (!flushed) return std::unexpected(systemDescription(static_cast<int>(flushError)));
    return {};
}

std::expected<void, std::string> replaceFile(const std::string& from, const std::string& to) {
    if (!MoveFileExW(runtime::wideText(from).c_str(), runtime::wideText(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::unexpected(lastSystemDescription());
    return {};
}

std::expected<bool, std::string> moveFileKeeping(const std::string& from, const std::string& to) {
    // Without the replace flag the system itself refuses a name in use, so no separate check can
    // go stale before the move.
    if (MoveFileExW(runtime::wideText(from).c_str(), runtime::wideText(to).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    return std::unexpected(lastSystemDescription());
}

// The result is dropped, so a file that cannot be deleted stays without any report.
void removeFile(const std::string& path) { DeleteFileW(runtime::wideText(path).c_str()); }

}  // namespace skiff::files
