#include "transfer/object_transfer.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "files/system_error.hpp"
#include "transfer/media_types.hpp"

namespace skiff::transfer {

namespace {

// Whatever an item reports once stopped, the item task replaces it with the
// "cancelled" status; this text never reaches the user.
constexpr std::string_view kStopped = "stopped";

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The bytes of one request body. Mapped straight from the system and given
// back when released: from the heap, buffers of several MiB freed on one
// thread and taken on another pile up in the allocator's per-thread arenas.
class Buffer {
public:
    explicit Buffer(std::size_t size) : size_(size) {
        if (size_ == 0) return;
        void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) data_ = static_cast<char*>(mapped);
    }
    ~Buffer() {
        if (data_) ::munmap(data_, size_);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    // False when the memory could not be had.
    bool ok() const { return data_ || size_ == 0; }
    char* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    char* data_ = nullptr;
};

// Fills the buffer from the file's current position; "early eof" when the file ends first.
std::expected<void, std::string> readExactly(int fd, char* buffer, std::size_t length) {
    while (length > 0) {
        const ssize_t got = ::read(fd, buffer, length);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(files::lastSystemDescription());
        }
        if (got == 0) return std::unexpected(std::string("early eof"));
        buffer += got;
        length -= static_cast<std::size_t>(got);
    }
    return {};
}

// The whole file, which is expected to hold `size` bytes: a file that has
// grown since is sent as it was at that size, one that has shrunk as it is now.
std::expected<std::size_t, std::string> readUpTo(int fd, Buffer& buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(files::lastSystemDescription());
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

struct Opened {
    std::unique_ptr<FileHandle> file;
    std::uint64_t size = 0;
};

std::expected<Opened, std::string> openForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(files::lastSystemDescription());
    auto file = std::make_unique<FileHandle>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(files::lastSystemDescription());
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return Opened{std::move(file), static_cast<std::uint64_t>(info.st_size)};
}

std::chrono::nanoseconds elapsedSince(std::chrono::system_clock::time_point start) {
    const auto elapsed = std::chrono::system_clock::now() - start;
    return elapsed.count() < 0 ? std::chrono::nanoseconds(0)
                               : std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
}

Outcome multipart(const FileUpload& upload, int fd, std::uint64_t size) {
    const s3::BucketClient& bucket = *upload.bucket;
    const std::string& key = upload.label.filename;
    s3::CancelToken* cancel = &upload.stop.token();

    auto created = bucket.s3->createMultipartUpload(bucket.bucketName, key, mediaTypeForKey(key), cancel);
    if (!created) return std::unexpected(std::string(created.error().text()));
    if (!created->uploadId) return std::unexpected(std::string("Failed to get upload ID"));
    const std::string& uploadId = *created->uploadId;
    registerMultipart(upload.label.fileId, upload.stop, uploadId, upload.bucket, key);

    const auto start = std::chrono::system_clock::now();
    auto lastSample = std::chrono::steady_clock::now();
    // Closed and drained on every way out, so no running event follows the final one.
    ProgressReporter reporter(upload.runtime, upload.events, upload.label, size);

    const std::uint64_t partSize = partSizeFor(size);
    auto buffer = std::make_unique<Buffer>(static_cast<std::size_t>(std::min(partSize, size)));
    if (!buffer->ok()) return std::unexpected(files::systemDescription(ENOMEM));
    std::vector<s3::CompletedPart> parts;
    parts.reserve(static_cast<std::size_t>((size + partSize - 1) / partSize));
    std::uint64_t uploaded = 0;
    int partNumber = 1;
    while (uploaded < size) {
        const auto length = static_cast<std::size_t>(std::min(partSize, size - uploaded));
        if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));
        auto read = upload.runtime.onBlockingPool([&] { return readExactly(fd, buffer->data(), length); });
        if (!read) return std::unexpected(std::move(read.error()));
        if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));

        auto sent = bucket.s3->uploadPart(bucket.bucketName, key, uploadId, partNumber,
                                          std::string_view(buffer->data(), length), cancel);
        if (!sent) return std::unexpected(std::string(sent.error().text()));
        if (!sent->etag) return std::unexpected(std::string("Failed to get ETag"));
        parts.push_back({std::move(*sent->etag), partNumber});
        uploaded += length;
        ++partNumber;

        const auto now = std::chrono::steady_clock::now();
        if (now - lastSample >= kProgressInterval) {
            reporter.send({uploaded, elapsedSince(start)});
            lastSample = now;
        }
    }
    buffer.reset();
    reporter.send({uploaded, elapsedSince(start)});
    reporter.finish();

    if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));
    auto completed = bucket.s3->completeMultipartUpload(bucket.bucketName, key, uploadId, parts, cancel);
    if (!completed) {
        if (completed.error().cancelled) return std::unexpected(std::string(kStopped));
        const std::string_view text = completed.error().text();
        std::fputs(fmt::format("完成多部分上传时遇到错误：{}\n", text).c_str(), stdout);
        std::fflush(stdout);
        return std::unexpected(std::string(text));
    }
    return {};
}

}  // namespace

std::uint64_t partSizeFor(std::uint64_t fileSize) {
    if (fileSize <= kMaxParts * kPartSize) return kPartSize;
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    const std::uint64_t step = kMaxParts * mebibyte;
    return (fileSize + step - 1) / step * mebibyte;
}

Outcome putContent(const s3::BucketClient& bucket, std::string_view key, std::string_view bytes, StopHandle& stop) {
    if (stop.stopped()) return std::unexpected(std::string(kStopped));
    auto put = bucket.s3->putObject(bucket.bucketName, key, bytes, mediaTypeForKey(key), &stop.token());
    if (!put) return std::unexpected(std::string(put.error().text()));
    return {};
}

Outcome uploadFile(const FileUpload& upload) {
    auto opened = upload.runtime.onBlockingPool([&] { return openForReading(upload.path); });
    if (!opened) return std::unexpected(std::move(opened.error()));
    if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));
    const int fd = opened->file->fd();
    if (opened->size >= kPartSize) return multipart(upload, fd, opened->size);

    Buffer buffer(static_cast<std::size_t>(opened->size));
    if (!buffer.ok()) return std::unexpected(files::systemDescription(ENOMEM));
    auto length = upload.runtime.onBlockingPool([&] { return readUpTo(fd, buffer); });
    if (!length) return std::unexpected(std::move(length.error()));
    return putContent(*upload.bucket, upload.label.filename, std::string_view(buffer.data(), *length), upload.stop);
}

}  // namespace skiff::transfer
