// The upload journal: a record of every multipart upload from its creation to
// its end, kept by the caller (the shell keeps it in its database), so that an
// upload cut off by a crash or a kill can be resumed or discarded later.
// Secrets never go into it: a record names its bucket by the pages' bucket id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace skiff::transfer {

struct JournalRecord {
    std::string fileId;
    std::optional<std::int64_t> bucketId;  // the pages' bucket record, when the call named one
    std::string key;
    std::string path;
    std::uint64_t size = 0;
    std::string modified;  // the file's modification time, nanoseconds since the epoch, as decimal text
    std::uint64_t partSize = 0;
    std::string uploadId;
};

// Calls come from the upload threads: for one item, started first, then
// partDone from whichever thread sent each part (parts finish in any order,
// several at once), then ended or toDiscard after every partDone; a record
// may also stay when the upload failed for a reason that may pass, for a
// later resume. Implementations must be
// safe to call from several threads, return quickly (queue the write) and
// never throw.
class UploadJournal {
public:
    virtual ~UploadJournal() = default;
    virtual void started(const JournalRecord& record) noexcept = 0;
    virtual void partDone(const std::string& fileId, int partNumber, const std::string& etag) noexcept = 0;
    // The upload completed, was aborted, or is no longer to be kept.
    virtual void ended(const std::string& fileId) noexcept = 0;
    // The upload was to be aborted and the service could not be told: its
    // record stays, marked so, for the abort to be tried again later.
    virtual void toDiscard(const JournalRecord& record) noexcept = 0;
    // Whether records are kept at all; without them no upload can be left
    // open for later, so every failed one is aborted.
    virtual bool keepsRecords() const noexcept { return true; }
};

// Keeps nothing: the journal of callers that do not resume uploads.
UploadJournal& noJournal();

}  // namespace skiff::transfer
