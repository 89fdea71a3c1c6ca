#include "transfer/object_transfer.hpp"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "files/source_file.hpp"
#include "files/system_error.hpp"
#include "transfer/media_types.hpp"

namespace skiff::transfer {

namespace {

// Whatever an item reports once stopped, the item task replaces it with the
// "cancelled" status; this text never reaches the user.
constexpr std::string_view kStopped = "stopped";

// A line of the engine's log on stdout.
void logLine(std::string_view line) {
    std::fputs(fmt::format("{}\n", line).c_str(), stdout);
    std::fflush(stdout);
}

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
std::expected<void, std::string> readExactly(files::SourceFile& file, char* buffer, std::size_t length) {
    while (length > 0) {
        auto got = file.read(buffer, length);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) return std::unexpected(std::string("early eof"));
        buffer += *got;
        length -= *got;
    }
    return {};
}

// The whole file, which is expected to hold `size` bytes: a file that has
// grown since is sent as it was at that size, one that has shrunk as it is now.
std::expected<std::size_t, std::string> readUpTo(files::SourceFile& file, Buffer& buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        auto got = file.read(buffer.data() + filled, buffer.size() - filled);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

std::chrono::nanoseconds elapsedSince(std::chrono::system_clock::time_point start) {
    const auto elapsed = std::chrono::system_clock::now() - start;
    return elapsed.count() < 0 ? std::chrono::nanoseconds(0)
                               : std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
}

// Sends the parts the service does not hold and completes the upload.
Outcome sendParts(const FileUpload& upload, files::SourceFile& file, const std::string& uploadId,
                  std::uint64_t partSize, const HeldParts& held) {
    const s3::BucketClient& bucket = *upload.bucket;
    const std::string& key = upload.label.filename;
    s3::CancelToken* cancel = &upload.stop.token();
    const std::uint64_t size = file.size();
    const std::uint64_t count = (size + partSize - 1) / partSize;
    const auto lengthOf = [&](std::uint64_t number) { return std::min(partSize, size - (number - 1) * partSize); };

    std::uint64_t uploaded = 0;
    for (const auto& [number, part] : held) uploaded += lengthOf(static_cast<std::uint64_t>(number));
    const std::uint64_t heldBytes = uploaded;

    const auto start = std::chrono::system_clock::now();
    auto lastSample = std::chrono::steady_clock::now();
    // Closed and drained on every way out, so no running event follows the final one.
    ProgressReporter reporter(upload.runtime, upload.events, upload.label, size);

    auto buffer = std::make_unique<Buffer>(static_cast<std::size_t>(std::min(partSize, size)));
    if (!buffer->ok()) return std::unexpected(files::systemDescription(ENOMEM));
    std::vector<s3::CompletedPart> parts;
    parts.reserve(static_cast<std::size_t>(count));
    // Parts follow each other in the file; after a held part the next one is sought.
    bool positioned = true;
    for (std::uint64_t number = 1; number <= count; ++number) {
        const int partNumber = static_cast<int>(number);
        if (auto it = held.find(partNumber); it != held.end()) {
            parts.push_back(it->second);
            positioned = false;
            continue;
        }
        const auto length = static_cast<std::size_t>(lengthOf(number));
        if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));
        auto read = upload.runtime.onBlockingPool([&]() -> std::expected<void, std::string> {
            if (!positioned) {
                if (auto sought = file.seek((number - 1) * partSize); !sought) return sought;
            }
            return readExactly(file, buffer->data(), length);
        });
        if (!read) return std::unexpected(std::move(read.error()));
        positioned = true;
        if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));

        auto sent = bucket.s3->uploadPart(bucket.bucketName, key, uploadId, partNumber,
                                          std::string_view(buffer->data(), length), cancel);
        if (!sent) return std::unexpected(std::string(sent.error().text()));
        if (!sent->etag) return std::unexpected(std::string("Failed to get ETag"));
        upload.journal.partDone(upload.label.fileId, partNumber, *sent->etag);
        parts.push_back({std::move(*sent->etag), partNumber});
        uploaded += length;

        const auto now = std::chrono::steady_clock::now();
        if (now - lastSample >= kProgressInterval) {
            reporter.send({uploaded, elapsedSince(start), heldBytes});
            lastSample = now;
        }
    }
    buffer.reset();
    reporter.send({uploaded, elapsedSince(start), heldBytes});
    reporter.finish();

    if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));
    auto completed = bucket.s3->completeMultipartUpload(bucket.bucketName, key, uploadId, parts, cancel);
    if (!completed) {
        if (completed.error().cancelled) return std::unexpected(std::string(kStopped));
        const std::string_view text = completed.error().text();
        logLine(fmt::format("完成多部分上传时遇到错误：{}", text));
        return std::unexpected(std::string(text));
    }
    return {};
}

// Discards an upload that failed, so that its parts do not stay on the
// service unseen. Best effort: the item reports its own error all the same.
void discard(const FileUpload& upload, const std::string& uploadId) {
    const s3::BucketClient& bucket = *upload.bucket;
    // No token: this also runs for an item that has just been stopped.
    auto aborted = bucket.s3->abortMultipartUpload(bucket.bucketName, upload.label.filename, uploadId);
    forgetMultipart(upload.label.fileId, upload.stop);
    if (!aborted) logLine(fmt::format("中止多部分上传时遇到错误：{} ({})", aborted.error().text(), aborted.error().detail));
}

Outcome multipart(const FileUpload& upload, files::SourceFile& file) {
    const s3::BucketClient& bucket = *upload.bucket;
    const std::string& key = upload.label.filename;

    auto created = bucket.s3->createMultipartUpload(bucket.bucketName, key, mediaTypeForKey(key), &upload.stop.token());
    if (!created) return std::unexpected(std::string(created.error().text()));
    if (!created->uploadId) return std::unexpected(std::string("Failed to get upload ID"));
    const std::string& uploadId = *created->uploadId;
    const std::uint64_t partSize = partSizeFor(file.size());
    upload.journal.started({upload.label.fileId, upload.bucketId, key, upload.path, file.size(),
                            std::to_string(file.modified()), partSize, uploadId});
    return continueMultipart(upload, file, uploadId, partSize, {});
}

}  // namespace

Outcome continueMultipart(const FileUpload& upload, files::SourceFile& file, const std::string& uploadId,
                          std::uint64_t partSize, const HeldParts& held) {
    registerMultipart(upload.label.fileId, upload.stop, uploadId, upload.bucket, upload.label.filename);

    // A cancellation discards the upload it finds recorded; one that came
    // before the id was recorded cannot have, so the item does it then.
    const bool stoppedUnrecorded = upload.stop.stopped();
    Outcome outcome = stoppedUnrecorded ? Outcome(std::unexpected(std::string(kStopped)))
                                        : sendParts(upload, file, uploadId, partSize, held);
    if (!outcome && (stoppedUnrecorded || !upload.stop.stopped())) discard(upload, uploadId);
    upload.journal.ended(upload.label.fileId);
    return outcome;
}

contract::UploadStatus finalStatus(const Outcome& outcome, const StopHandle& stop) {
    if (outcome) return contract::StatusSuccess{};
    if (stop.stopped()) return contract::StatusCancelled{};
    return contract::StatusError{outcome.error()};
}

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
    auto opened = upload.runtime.onBlockingPool([&] { return files::SourceFile::open(upload.path); });
    if (!opened) return std::unexpected(std::move(opened.error()));
    if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));
    files::SourceFile& file = *opened;
    if (file.size() >= kPartSize) return multipart(upload, file);

    Buffer buffer(static_cast<std::size_t>(file.size()));
    if (!buffer.ok()) return std::unexpected(files::systemDescription(ENOMEM));
    auto length = upload.runtime.onBlockingPool([&] { return readUpTo(file, buffer); });
    if (!length) return std::unexpected(std::move(length.error()));
    return putContent(*upload.bucket, upload.label.filename, std::string_view(buffer.data(), *length), upload.stop);
}

}  // namespace skiff::transfer
