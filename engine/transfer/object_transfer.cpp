#include "transfer/object_transfer.hpp"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "files/source_file.hpp"
#include "files/system_error.hpp"
#include "transfer/media_types.hpp"

namespace skiff::transfer {

namespace {

// A line of the engine's log on stdout.
void logLine(std::string_view line) {
    std::fputs(fmt::format("{}\n", line).c_str(), stdout);
    std::fflush(stdout);
}

// The whole file, which is expected to hold `size` bytes: a file that has
// grown since is sent as it was at that size, one that has shrunk as it is now.
std::expected<std::size_t, std::string> readUpTo(files::SourceFile& file, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        auto got = file.read(buffer + filled, size - filled);
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

// One PutObject, sent while the caller holds its lease.
Outcome putObject(const s3::BucketClient& bucket, std::string_view key, std::string_view bytes, StopHandle& stop) {
    if (stop.stopped()) return std::unexpected(std::string(kStopped));
    auto put = bucket.s3->putObject(bucket.bucketName, key, bytes, mediaTypeForKey(key), &stop.token());
    if (!put) return std::unexpected(std::string(put.error().text()));
    return {};
}

// Sends the parts the service does not hold and completes the upload.
Outcome sendParts(const FileUpload& upload, files::SourceFile& file, const std::string& uploadId,
                  std::uint64_t partSize, const HeldParts& held) {
    const s3::BucketClient& bucket = *upload.bucket;
    const std::string& key = upload.label.filename;
    const std::uint64_t size = file.size();

    std::uint64_t heldBytes = 0;
    for (const auto& [number, part] : held)
        heldBytes += std::min(partSize, size - static_cast<std::uint64_t>(number - 1) * partSize);

    std::expected<std::vector<s3::CompletedPart>, std::string> parts;
    {
        // Closed and drained on every way out, so no running event follows the final one.
        ProgressReporter reporter(upload.runtime, upload.events, upload.label, size);
        PartTally tally(reporter, heldBytes, kProgressInterval);
        parts = sendMissingParts({.bucket = bucket,
                                  .key = key,
                                  .uploadId = uploadId,
                                  .fileId = upload.label.fileId,
                                  .file = file,
                                  .partSize = partSize,
                                  .held = held,
                                  .claimant = upload.claimant,
                                  .stop = upload.stop,
                                  .runtime = upload.runtime,
                                  .journal = upload.journal,
                                  .tally = tally});
        if (parts) tally.close();
    }
    if (!parts) return std::unexpected(std::move(parts.error()));

    s3::CancelToken* cancel = &upload.stop.token();
    auto lease = upload.claimant.acquire(*cancel);
    if (!lease) return std::unexpected(std::string(kStopped));
    auto completed = bucket.s3->completeMultipartUpload(bucket.bucketName, key, uploadId, *parts, cancel);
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

    auto lease = upload.claimant.acquire(upload.stop.token());
    if (!lease) return std::unexpected(std::string(kStopped));
    auto created = bucket.s3->createMultipartUpload(bucket.bucketName, key, mediaTypeForKey(key), &upload.stop.token());
    lease.reset();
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

Outcome putContent(const s3::BucketClient& bucket, std::string_view key, std::string_view bytes, StopHandle& stop,
                   ConnectionBudget::Claimant& claimant) {
    auto lease = claimant.acquire(stop.token());
    if (!lease) return std::unexpected(std::string(kStopped));
    return putObject(bucket, key, bytes, stop);
}

Outcome uploadFile(const FileUpload& upload) {
    auto opened = upload.runtime.onBlockingPool([&] { return files::SourceFile::open(upload.path); });
    if (!opened) return std::unexpected(std::move(opened.error()));
    if (upload.stop.stopped()) return std::unexpected(std::string(kStopped));
    files::SourceFile& file = *opened;
    if (file.size() >= kPartSize) return multipart(upload, file);

    auto lease = upload.claimant.acquire(upload.stop.token());
    if (!lease) return std::unexpected(std::string(kStopped));
    const auto size = static_cast<std::size_t>(file.size());
    PartBuffer* buffer = lease->buffer(size);
    if (!buffer) return std::unexpected(files::systemDescription(ENOMEM));
    auto length = upload.runtime.onBlockingPool([&] { return readUpTo(file, buffer->data(), size); });
    if (!length) return std::unexpected(std::move(length.error()));
    return putObject(*upload.bucket, upload.label.filename, std::string_view(buffer->data(), *length), upload.stop);
}

}  // namespace skiff::transfer
