// The upload journal: a record of every multipart upload from just before
// its creation is asked for to its end, kept by the caller (the shell keeps it
// in its database), so that an upload cut off by a crash or a kill can be
// resumed or discarded later, and one whose creation was never answered can
// be found on the service and aborted. Secrets never go into it: a record
// names its bucket by the pages' bucket id.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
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
    std::string uploadId;  // empty until the service has answered the create
    // Just before the create was sent; none on records of earlier versions and of resumed uploads.
    std::optional<std::chrono::sys_time<std::chrono::milliseconds>> intended;
};

// Calls come from the upload threads: for one item, intended first (the
// record without its upload id), then started once the create is answered,
// then partDone from whichever thread sent each part (parts finish in any
// order, several at once), then ended or toDiscard after every partDone; a
// record may also stay when the upload failed for a reason that may pass,
// for a later resume, and a record without an id when the create was never
// answered and what it may have opened could not be aborted yet. Implementations must be
// safe to call from several threads, return quickly (queue the write) and
// never throw; uploadIdsFor alone waits for the writes asked for before it.
class UploadJournal {
public:
    virtual ~UploadJournal() = default;
    // The create is about to be sent: the record, its upload id empty, and its time.
    virtual void intended(const JournalRecord& record) noexcept = 0;
    // The create was answered: the record again, with its upload id.
    virtual void started(const JournalRecord& record) noexcept = 0;
    virtual void partDone(const std::string& fileId, int partNumber, const std::string& etag) noexcept = 0;
    // The upload completed, was aborted, or is no longer to be kept.
    virtual void ended(const std::string& fileId) noexcept = 0;
    // The upload was to be aborted and the service could not be told: its
    // record stays, marked so, for the abort to be tried again later.
    virtual void toDiscard(const JournalRecord& record) noexcept = 0;
    // The upload ids of every record for this object key, whatever its
    // bucket; none when they cannot be read. Open uploads that a record
    // holds are never taken for what an unanswered create left.
    virtual std::optional<std::set<std::string>> uploadIdsFor(const std::string& key) noexcept = 0;
    // Whether records are kept at all; without them no upload can be left
    // open for later, so every failed one is aborted.
    virtual bool keepsRecords() const noexcept { return true; }
};

// Keeps nothing: the journal of callers that do not resume uploads.
UploadJournal& noJournal();

}  // namespace skiff::transfer
