#include "transfer/object_transfer.hpp"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "files/source_file.hpp"
#include "files/system_error.hpp"
#include "transfer/create_lanes.hpp"
#include "transfer/media_types.hpp"
#include "transfer/unanswered_create.hpp"

namespace skiff::transfer {

namespace {

// A line of the engine's log, on standard error: standard output belongs to
// the command line's links, which editors read back one per item.
void logLine(std::string_view line) {
    std::fputs(fmt::format("{}\n", line).c_str(), stderr);
    std::fflush(stderr);
}

// The whole file, which is expected to hold `size` bytes: a file that has
// grown since is sent as it was at that size, one that has shrunk as it is now.
std::expected<std::size_t, std::string> readUpTo(files::SourceFile& file, char* buffer, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        auto got = file.read(buffer + filled, size - filled);
        if (!got) return std::unexpected(std::move(got.error()));
        // Zero bytes means the end of the file: one cut from 100 to 60 bytes gives 60, and
        // uploadFile sends just that much.
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

// One PutObject, sent while the caller holds its lease.
Outcome putObject(const s3::BucketClient& bucket, std::string_view key, std::string_view bytes, StopHandle& stop) {
    if (stop.stopped()) return std::unexpected(std::string(kStopped));
    auto put = bucket.s3->putObject(bucket.bucketName, key, bytes, mediaTypeForKey(key), &stop.token());
    if (!put) return std::unexpected(failureOf(put.error()));
    return {};
}

// Sends the parts the service does not hold and completes the upload.
Outcome sendParts(const FileUpload& upload, files::SourceFile& file, const std::string& uploadId,
                  std::uint64_t partSize, const HeldParts& held) {
    const s3::BucketClient& bucket = *upload.bucket;
    const std::string& key = upload.label.filename;
    const std::uint64_t size = file.size();

    std::uint64_t heldBytes = 0;
    // A held part counts in full, except that the last counts what remains: with 12 MiB in parts
    // of 5 MiB, part 3 counts 2 MiB. Numbers must lie between 1 and the part count, since a part
    // starting past the end would make the unsigned subtraction wrap.
    for (const auto& [number, part] : held)
        heldBytes += std::min(partSize, size - static_cast<std::uint64_t>(number - 1) * partSize);

    std::expected<std::vector<s3::CompletedPart>, Failure> parts;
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
    // The part threads have given back their leases by now, so the completion takes its own, which
    // also covers the check for a lost answer.
    auto lease = upload.claimant.acquire(*cancel);
    if (!lease) return std::unexpected(std::string(kStopped));
    auto completed = bucket.s3->completeMultipartUpload(bucket.bucketName, key, uploadId, *parts, cancel);
    if (!completed) {
        if (completed.error().cancelled) return std::unexpected(std::string(kStopped));
        // A retry after a completion whose answer was lost finds the upload gone.
        if (completed.error().code == "NoSuchUpload") {
            // Only a clear yes turns the error into success; if the check says no or fails itself,
            // the completion's own error is reported.
            auto stored = storedByCompletion(bucket, key, size, partSize, cancel);
            if (stored && *stored) return {};
        }
        const std::string_view text = completed.error().text();
        logLine(fmt::format("完成多部分上传时遇到错误：{} ({})", text, completed.error().detail));
        return std::unexpected(failureOf(completed.error()));
    }
    return {};
}

JournalRecord journalRecord(const FileUpload& upload, const files::SourceFile& file, std::uint64_t partSize,
                            const std::string& uploadId) {
    return {upload.label.fileId, upload.bucketId, upload.label.filename, upload.path, file.size(),
            std::to_string(file.modified()), partSize, uploadId, std::nullopt};
}

// Whether a create that went as `stats` says may have opened an upload the
// caller was never told of: every attempt but a first one answered, either
// way, may have.
bool mayHaveOpenedUnseen(const std::expected<s3::CreateMultipartUploadOutput, s3::Error>& created,
                         const s3::SendStats& stats) {
    if (stats.attempts == 0) return false;
    if (stats.attempts > 1) return true;
    if (created) return !created->uploadId;
    return created.error().cancelled || s3::isRetryable(created.error());
}

// Aborts what an unanswered create may have opened, but `keep`. The record,
// still without an upload id, stays for the next start when the service or
// the journal cannot be asked now; a refusal that will not pass leaves
// nothing more to try.
std::expected<void, Failure> abortUnanswered(const FileUpload& upload, const UnansweredCreate& create,
                                             const std::optional<std::string>& keep) {
    auto aborted = abortLeftOpen(*upload.bucket, upload.journal, create, keep);
    if (aborted || !aborted.error().mayPass) return {};
    return std::unexpected(std::move(aborted.error()));
}

// Creates the multipart upload with its journal record written first, so
// that no upload is ever open on the service without one. When the create's
// answer was lost on the way (it was sent again) or never came, what it may
// have opened is aborted; should that not be possible now, the item fails
// (nothing of the file was sent yet) and the record is left for the next start.
std::expected<std::string, Failure> createUpload(const FileUpload& upload, const files::SourceFile& file,
                                                 std::uint64_t partSize) {
    const s3::BucketClient& bucket = *upload.bucket;
    const std::string& key = upload.label.filename;
    const CreateLane lane(bucket.bucketName, key);
    if (upload.stop.stopped()) return std::unexpected(Failure(std::string(kStopped)));
    auto lease = upload.claimant.acquire(upload.stop.token());
    if (!lease) return std::unexpected(Failure(std::string(kStopped)));

    JournalRecord record = journalRecord(upload, file, partSize, "");
    record.intended = journalNow();
    upload.journal.intended(record);
    s3::SendStats stats;
    auto created =
        bucket.s3->createMultipartUpload(bucket.bucketName, key, mediaTypeForKey(key), {}, &upload.stop.token(), &stats);
    lease.reset();
    const UnansweredCreate create{key, *record.intended, journalNow()};
    const bool answered = created && created->uploadId;
    if (!answered) {
        if (!mayHaveOpenedUnseen(created, stats) || abortUnanswered(upload, create, std::nullopt))
            upload.journal.ended(upload.label.fileId);
        if (!created) return std::unexpected(Failure(std::string(created.error().text())));
        return std::unexpected(Failure(std::string("Failed to get upload ID")));
    }
    record.uploadId = *created->uploadId;
    if (mayHaveOpenedUnseen(created, stats)) {
        if (auto swept = abortUnanswered(upload, create, record.uploadId); !swept) {
            // Its own upload goes too; the record's time covers it should the abort fail as well.
            (void)bucket.s3->abortMultipartUpload(bucket.bucketName, key, record.uploadId);
            return std::unexpected(std::move(swept.error()));
        }
    }
    upload.journal.started(record);
    // Registered before the lane is free: the next create of the key sees it as this process's.
    registerMultipart(upload.label.fileId, upload.stop, record.uploadId, upload.bucket, key);
    return record.uploadId;
}

// Aborts an upload that is not to be kept, so that its parts do not stay on
// the service unseen. The item reports its own error all the same; when the
// service cannot be told, the journal keeps the record, marked to be
// discarded, so that the abort is tried again later.
void discard(const FileUpload& upload, const JournalRecord& record) {
    const s3::BucketClient& bucket = *upload.bucket;
    // No token: this also runs for an item that has just been stopped.
    auto aborted = bucket.s3->abortMultipartUpload(bucket.bucketName, record.key, record.uploadId);
    // An upload the service no longer knows has nothing left to abort, so its record ends as after
    // a successful abort.
    if (aborted || aborted.error().code == "NoSuchUpload") {
        upload.journal.ended(record.fileId);
        return;
    }
    logLine(fmt::format("中止多部分上传时遇到错误：{} ({})", aborted.error().text(), aborted.error().detail));
    upload.journal.toDiscard(record);
}

Outcome multipart(const FileUpload& upload, files::SourceFile& file) {
    const std::uint64_t partSize = partSizeFor(file.size());
    auto uploadId = createUpload(upload, file, partSize);
    if (!uploadId) return std::unexpected(std::move(uploadId.error()));
    return continueMultipart(upload, file, *uploadId, partSize, {});
}

// A file whose size the system gives as 0 may still hold bytes that only
// reading shows (procfs, sysfs): it is read to its end, as much as one part
// buffer holds, and sent as it was read. One that gives more is refused.
Outcome putUnsizedFile(const FileUpload& upload, files::SourceFile& file) {
    auto lease = upload.claimant.acquire(upload.stop.token());
    if (!lease) return std::unexpected(std::string(kStopped));
    constexpr auto most = static_cast<std::size_t>(kPartSize);
    PartBuffer* buffer = lease->buffer(most);
    if (!buffer) return std::unexpected(files::systemDescription(ENOMEM));
    auto length = upload.runtime.onBlockingPool([&]() -> std::expected<std::size_t, std::string> {
        auto filled = readUpTo(file, buffer->data(), most);
        if (!filled || *filled < most) return filled;
        // More than a byte: some pseudo-files (pagemap) read only in whole 8-byte entries.
        char more[64];
        auto beyond = file.read(more, sizeof more);
        if (!beyond) return std::unexpected(std::move(beyond.error()));
        if (*beyond > 0) return std::unexpected(std::string(kUnsizedFileTooLarge));
        return filled;
    });
    if (!length) return std::unexpected(std::move(length.error()));
    return putObject(*upload.bucket, upload.label.filename, std::string_view(buffer->data(), *length), upload.stop);
}

}  // namespace

std::expected<bool, s3::Error> storedByCompletion(const s3::BucketClient& bucket, const std::string& key,
                                                  std::uint64_t size, std::uint64_t partSize, s3::CancelToken* cancel) {
    auto head = bucket.s3->headObject(bucket.bucketName, key, cancel);
    if (!head) {
        if (head.error().kind == s3::ErrorKind::ServiceError && head.error().status == 404) return false;
        return std::unexpected(std::move(head.error()));
    }
    // The part count is rounded up and the closing quote included: 12 MiB in parts of 5 MiB gives
    // -3 and a quote. The dash keeps a count of 13 from passing for 3, and the length test below
    // demands at least one character before it. partSize must not be zero.
    const std::string parts = fmt::format("-{}\"", (size + partSize - 1) / partSize);
    return head->size == size && head->etag.size() > parts.size() + 1 && head->etag.front() == '"' &&
           head->etag.ends_with(parts);
}

Outcome continueMultipart(const FileUpload& upload, files::SourceFile& file, const std::string& uploadId,
                          std::uint64_t partSize, const HeldParts& held) {
    registerMultipart(upload.label.fileId, upload.stop, uploadId, upload.bucket, upload.label.filename);

    // Checked after registering, so a stop that came earlier sends no part but still goes through
    // the clean-up below.
    Outcome outcome = upload.stop.stopped() ? Outcome(std::unexpected(std::string(kStopped)))
                                            : sendParts(upload, file, uploadId, partSize, held);
    if (outcome) {
        settleMultipart(upload.label.fileId, upload.stop);
        upload.journal.ended(upload.label.fileId);
        return outcome;
    }
    forgetMultipart(upload.label.fileId, upload.stop);
    Failure& failure = outcome.error();
    // A stop wins over a failure that may pass, so a cancelled item is not kept. The reference
    // points into outcome, so setting kept changes what the caller receives, and finalStatus
    // passes it on as resumable.
    if (failure.mayPass && !upload.stop.stopped() && upload.journal.keepsRecords()) {
        logLine(fmt::format("多部分上传保留，可稍后继续：{}", failure.text));
        failure.kept = true;
        return outcome;
    }
    discard(upload, journalRecord(upload, file, partSize, uploadId));
    return outcome;
}

contract::UploadStatus finalStatus(const Outcome& outcome, const StopHandle& stop) {
    if (outcome) return contract::StatusSuccess{};
    // Tested after success, so a stop that arrives once the object is stored changes nothing, and
    // before the error, so a stopped item does not show an error text.
    if (stop.stopped()) return contract::StatusCancelled{};
    return contract::StatusError{.message = outcome.error().text, .resumable = outcome.error().kept};
}

std::uint64_t partSizeFor(std::uint64_t fileSize) {
    if (fileSize <= kMaxParts * kPartSize) return kPartSize;
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    const std::uint64_t step = kMaxParts * mebibyte;
    // Divides by 10,000 MiB, rounding up, to get the part size in whole MiB: a file of 50,001 MiB
    // gets parts of 6 MiB, 8,334 of them.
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
    if (file.size() == 0) return putUnsizedFile(upload, file);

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
