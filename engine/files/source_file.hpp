// A local file opened to be read, for an upload or a digest. Only regular
// files (links followed) are opened for reading: a FIFO, socket, device or
// folder gives a fixed error at once, without waiting for a writer or reading
// endless bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace skiff::files {

inline constexpr std::string_view kNotARegularFile = "不是普通文件";

class SourceFile {
public:
    // Opens and checks the file; errors are the system's description or kNotARegularFile.
    static std::expected<SourceFile, std::string> open(const std::string& path);

    SourceFile(SourceFile&& other) noexcept;
    SourceFile& operator=(SourceFile&& other) noexcept;
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    ~SourceFile();

    // The size and modification time (nanoseconds since the epoch) when opened.
    std::uint64_t size() const { return size_; }
    std::int64_t modified() const { return modified_; }

    // Moves the read position to an offset from the start.
    std::expected<void, std::string> seek(std::uint64_t offset);

    // Reads at the current position; 0 at the end of the file.
    std::expected<std::size_t, std::string> read(char* buffer, std::size_t length);

    // Reads at an offset without moving the position, so that several
    // threads may read different parts of the file at once.
    std::expected<std::size_t, std::string> readAt(std::uint64_t offset, char* buffer, std::size_t length) const;

private:
    SourceFile(std::intptr_t handle, std::uint64_t size) : handle_(handle), size_(size) {}

    // A descriptor on POSIX, a HANDLE on Windows; -1 (INVALID_HANDLE_VALUE) when none.
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
    std::int64_t modified_ = 0;
};

}  // namespace skiff::files
