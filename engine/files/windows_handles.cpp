/*
 * Wraps the Win32 calls that open a path and describe it or its open handle, turning UTF-8 paths
 * into wide text first.
 */
#include "files/windows_handles.hpp"

#include "runtime/wide_text_windows.hpp"

namespace skiff::files::windows {

HANDLE openForReading(const std::string& path, DWORD access, DWORD flags) {
    return CreateFileW(runtime::wideText(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(runtime::wideText(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t unixNanoseconds(FILETIME time) {
    // FILETIME counts 100 ns steps since 1601-01-01.
    constexpr std::int64_t kUnixEpoch = 116'444'736'000'000'000;
    const std::int64_t ticks = static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                                         time.dwLowDateTime);
    // One second past the epoch is 10,000,000 ticks beyond kUnixEpoch, giving 1,000,000,000 ns.
    return (ticks - kUnixEpoch) * 100;
}

bool isOnDisk(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

}  // namespace skiff::files::windows
