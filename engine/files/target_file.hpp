// A local file being written by a download: opened to append (created when
// missing), so that a download resumes after the bytes it already holds;
// renamed over its final name once complete. Errors are the system's description.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace skiff::files {

class TargetFile {
public:
    static std::expected<TargetFile, std::string> openForAppend(const std::string& path);

    TargetFile(TargetFile&& other) noexcept;
    TargetFile& operator=(TargetFile&& other) noexcept;
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    ~TargetFile();

    // The bytes the file holds.
    std::uint64_t size() const { return size_; }

    std::expected<void, std::string> append(std::string_view bytes);
    // Empties the file, to start again from its first byte.
    std::expected<void, std::string> truncate();
    // Writes everything through to the disk and closes the file.
    std::expected<void, std::string> close();

private:
    TargetFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}

    // A descriptor on POSIX, a HANDLE on Windows; -1 (INVALID_HANDLE_VALUE) when none.
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
};

// Renames `from` to `to`, replacing a file already there.
std::expected<void, std::string> replaceFile(const std::string& from, const std::string& to);

// Renames `from` to `to` unless a file is there already: false then, and
// `from` stays. Errors are the system's description.
std::expected<bool, std::string> moveFileKeeping(const std::string& from, const std::string& to);

// Removes a file; a file that is not there is no failure.
void removeFile(const std::string& path);

}  // namespace skiff::files
