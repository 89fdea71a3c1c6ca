/*
 * Sweeps one key's open multipart uploads and aborts those that fit an unanswered create. The
 * listing comes first, then the ids to spare are gathered from the journal, this process and the
 * caller; an upload outside that set must still pass the key and time test. The first failure ends
 * the sweep, and aborts already made stand.
 */
#include "transfer/unanswered_create.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "transfer/registries.hpp"

namespace skiff::transfer {

namespace {

void logLine(std::string_view line) {
    std::fputs(fmt::format("{}\n", line).c_str(), stdout);
    std::fflush(stdout);
}

Failure logged(const s3::Error& error) {
    logLine(fmt::format("查找或中止创建未获应答时留下的多部分上传时遇到错误：{} ({})", error.text(), error.detail));
    return failureOf(error);
}

}  // namespace

s3::Instant journalNow() {
    return std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

bool openedBy(const s3::OpenUpload& upload, const UnansweredCreate& create, std::chrono::milliseconds serviceAhead) {
    // An upload listed without a start time cannot be placed, so it stays open.
    if (upload.key != create.key || !upload.initiated) return false;
    const s3::Instant initiated = *upload.initiated - serviceAhead;
    // Both ends count: intended 12:00:00 and unanswered 12:00:30 accept 11:55:00 to 12:05:30 on
    // this computer's clock.
    return initiated >= create.intended - kClockMargin && initiated <= create.unanswered + kClockMargin;
}

std::expected<std::size_t, Failure> abortLeftOpen(const s3::BucketClient& bucket, UploadJournal& journal,
                                                  const UnansweredCreate& create, const std::optional<std::string>& keep) {
    // No token: this also runs for an item that has just been stopped.
    auto listed = bucket.s3->listMultipartUploads(bucket.bucketName, create.key);
    if (!listed) return std::unexpected(logged(listed.error()));
    // Positive when the service is ahead: its 12:01:30 against 12:00:00 here gives 90 s, which
    // openedBy subtracts from each start time.
    const std::chrono::milliseconds serviceAhead =
        listed->serviceTime ? *listed->serviceTime - journalNow() : std::chrono::milliseconds(0);
    // Read after the listing, so that every upload it shows whose id has been recorded by now is held.
    std::optional<std::set<std::string>> owned = journal.uploadIdsFor(create.key);
    // Without the recorded ids an upload still in use would look abandoned, so nothing is aborted.
    if (!owned) return std::unexpected(Failure(std::string(kJournalUnreadable), true));
    owned->merge(uploadIdsInProcess(bucket.bucketName, create.key));
    if (keep) owned->insert(*keep);
    std::size_t aborted = 0;
    for (const s3::OpenUpload& upload : listed->uploads) {
        if (owned->contains(upload.uploadId) || !openedBy(upload, create, serviceAhead)) continue;
        auto done = bucket.s3->abortMultipartUpload(bucket.bucketName, upload.key, upload.uploadId);
        if (!done && done.error().code != "NoSuchUpload") return std::unexpected(logged(done.error()));
        logLine(fmt::format("已中止创建未获应答时留下的多部分上传：{} ({})", upload.key, upload.uploadId));
        ++aborted;
    }
    return aborted;
}

}  // namespace skiff::transfer
