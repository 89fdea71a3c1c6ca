/*
 * Picks up or throws away a multipart upload from its journal record. Resuming checks the local
 * file first, then asks the service for its parts, and only then hands the item to a worker that
 * runs continueMultipart. Problems found before that point are returned to the caller, except a
 * service out of reach, which is told as an event. Discarding settles things with the service
 * before the record is ended.
 */
#include "transfer/resume.hpp"

#include <algorithm>
#include <memory>

#include "files/source_file.hpp"
#include "s3/bucket.hpp"
#include "transfer/object_transfer.hpp"
#include "transfer/progress.hpp"
#include "transfer/registries.hpp"
#include "transfer/unanswered_create.hpp"

namespace skiff::transfer {

namespace {

// What the resumed item's worker owns. The item is a batch of its own, with the budget of one.
struct Resumed {
    explicit Resumed(const contract::TransferLimits& limits)
        : budget(static_cast<std::size_t>(limits.connectionsPerBatch), kPartSize),
          claimant(budget, static_cast<std::size_t>(limits.partsPerFile)) {}

    // Must stay declared before the claimant, which is built from it and has to be destroyed
    // first.
    ConnectionBudget budget;
    ConnectionBudget::Claimant claimant;
    std::shared_ptr<const s3::BucketClient> bucket;
    std::optional<std::int64_t> bucketId;
    contract::InterruptedUpload record;
    std::optional<files::SourceFile> file;  // set before the worker starts
    ItemLabel label;
    std::shared_ptr<StopHandle> stop = std::make_shared<StopHandle>();
    HeldParts held;
};

// The parts worth keeping: those within the file that have the size the
// record's part size gives them. Any other is sent again.
HeldParts usableParts(const std::vector<s3::ListedPart>& listed, std::uint64_t size, std::uint64_t partSize) {
    // Rounded up: a 12 MiB file in 5 MiB parts has 3, and the last must be exactly 2 MiB to be
    // kept.
    const std::uint64_t count = (size + partSize - 1) / partSize;
    HeldParts held;
    for (const s3::ListedPart& part : listed) {
        // The bounds also protect the arithmetic below: part 4 of that file would start at 15 MiB,
        // and size - offset would wrap around.
        if (part.partNumber < 1 || static_cast<std::uint64_t>(part.partNumber) > count || part.etag.empty()) continue;
        const std::uint64_t offset = static_cast<std::uint64_t>(part.partNumber - 1) * partSize;
        if (part.size == std::min(partSize, size - offset)) held[part.partNumber] = {part.etag, part.partNumber};
    }
    return held;
}

}  // namespace

std::expected<void, std::string> resumeUpload(contract::ResumeUploadArgs args, Context& context,
                                              s3::RetryPolicy retry, s3::StallLimits stallLimits) {
    const contract::InterruptedUpload& record = args.upload;
    auto opened = context.runtime.onBlockingPool([&] { return files::SourceFile::open(record.path); });
    if (!opened) return std::unexpected(std::move(opened.error()));
    // Parts already on the service came from the recorded file; joining them with parts of a
    // changed one would store an object that matches neither.
    if (opened->size() != record.size || std::to_string(opened->modified()) != record.modified)
        return std::unexpected(std::string(kFileChanged));
    // With 5 MiB parts the limit is reached at 50,000 MiB; one byte more needs part 10,001.
    if ((record.size + record.partSize - 1) / record.partSize > kMaxParts)
        return std::unexpected(std::string("the recorded part size does not fit the file"));

    auto bucket = s3::buildBucketClient(args.bucket, args.domain, s3::processEnvironment(), retry, stallLimits);
    const ItemLabel label{record.fileId, record.key, bucket->linkBase + "/" + record.key};
    auto listed = bucket->s3->listParts(bucket->bucketName, record.key, record.uploadId);
    if (!listed && listed.error().code == "NoSuchUpload") {
        // Completed by a run whose answer, or whose end, was lost; or gone.
        auto stored = storedByCompletion(*bucket, record.key, record.size, record.partSize);
        if (stored && !*stored) return std::unexpected(std::string(kUploadGone));
        if (stored) {
            context.journal.ended(record.fileId);
            emitAnnouncement(context.events, label);
            emitStatus(context.events, label, contract::StatusSuccess{});
            return {};
        }
        // The lookup's own error takes the place of NoSuchUpload, so the checks below decide by it
        // whether the item is kept or refused.
        listed = std::unexpected(std::move(stored.error()));
    }
    if (!listed && s3::isRetryable(listed.error())) {
        // The service is out of reach for now: the item ends as kept, like an
        // upload that failed underway, and its record stays.
        emitStatus(context.events, label,
                   contract::StatusError{.message = std::string(listed.error().text()), .resumable = true});
        // Success for the caller, since the failure has already gone out as the item's event.
        return {};
    }
    if (!listed) return std::unexpected(std::string(listed.error().text()));

    // Shared with the worker, which outlives this call; `record` refers to the arguments, which do
    // not, hence the copy in the item.
    auto item = std::make_shared<Resumed>(args.limits);
    item->bucket = bucket;
    item->bucketId = args.bucketId;
    item->record = record;
    item->file.emplace(std::move(*opened));
    item->label = label;
    item->held = usableParts(*listed, record.size, record.partSize);
    emitAnnouncement(context.events, item->label);
    // Announced and registered before the worker starts, so that its events come after the
    // announcement and a cancel finds the stop handle from the beginning.
    uploadRegistry().put(record.fileId, UploadEntry{item->stop, std::nullopt});
    // The lambda's copy of `item` keeps alive everything the FileUpload refers to inside it. The
    // context is held by reference and must outlive the worker.
    context.runtime.workers().spawn([item, &context] {
        const FileUpload upload{item->bucket,      item->label,     item->record.path, *item->stop,
                                context.runtime,   context.events,  context.journal,   item->bucketId,
                                item->claimant};
        const Outcome outcome =
            continueMultipart(upload, *item->file, item->record.uploadId, item->record.partSize, item->held);
        emitStatus(context.events, item->label, finalStatus(outcome, *item->stop));
    });
    return {};
}

std::expected<void, std::string> discardUpload(const contract::DiscardUploadArgs& args, Context& context) {
    auto bucket = s3::buildBucketClient(args.bucket, std::nullopt);
    if (args.uploadId.empty() && args.intended) {
        // Found unanswered now: whatever its create opened was initiated before this moment.
        const UnansweredCreate create{args.key, s3::Instant(std::chrono::milliseconds(*args.intended)), journalNow()};
        auto aborted = abortLeftOpen(*bucket, context.journal, create);
        if (!aborted && aborted.error().mayPass) return std::unexpected(std::move(aborted.error().text));
        // Also reached when the abort failed for a reason that will not pass, as trying again
        // later would not help.
        context.journal.ended(args.fileId);
        return {};
    }
    auto aborted = bucket->s3->abortMultipartUpload(bucket->bucketName, args.key, args.uploadId);
    // An upload already gone is no failure, so a discard repeated after a lost answer still clears
    // the record.
    if (!aborted && aborted.error().code != "NoSuchUpload") return std::unexpected(std::string(aborted.error().text()));
    // Ended only after the abort: the record holds the upload id, and without it a failed abort
    // could not be repeated.
    context.journal.ended(args.fileId);
    return {};
}

}  // namespace skiff::transfer
