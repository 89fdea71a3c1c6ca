/*
 * Upload threads call in here and the store thread does the writing. Each method copies what it
 * needs into a task, hands it to Store::post and returns, so the outcome of the write is seen only
 * by report(), on the store thread. Posted tasks run in the order they were asked for, so a part
 * posted after its upload's started() is written after that record. A task posted while the
 * database is not open is dropped without a report.
 */
#include "store/upload_journal.hpp"

#include <chrono>
#include <cstdio>

#include "contract/wire_path.hpp"
#include "store/database.hpp"

namespace skiff::store {

namespace {

// A write that failed costs the upload nothing but its chance to be resumed.
void report(const Outcome& outcome, const std::string& fileId) {
    if (outcome) return;
    std::fprintf(stderr, "skiff: store: the journal of upload %s not written: %s\n", fileId.c_str(),
                 outcome.error().c_str());
    std::fflush(stderr);
}

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Json toStoredRecord(const transfer::JournalRecord& record) {
    Json out = Json::object();
    out["fileId"] = record.fileId;
    // The field is present either way: a record without a bucket id stores null.
    out["bucketId"] = record.bucketId ? Json(*record.bucketId) : Json(nullptr);
    out["key"] = record.key;
    out["path"] = contract::pathToWire(record.path);  // as r2_resume_upload takes it back
    out["size"] = record.size;
    out["modified"] = record.modified;
    out["partSize"] = record.partSize;
    out["uploadId"] = record.uploadId;
    // The time of this conversion, not a field of the record: the form written by toDiscard() gets
    // its own time.
    out["timestamp"] = nowSeconds();
    return out;
}

void StoreJournal::started(const transfer::JournalRecord& record) noexcept {
    try {
        // Captured by value, since the caller's record may be gone when the task runs. The
        // conversion happens here, on the calling thread.
        store_.post([stored = toStoredRecord(record), fileId = record.fileId](Database& db) {
            report(db.startUpload(stored), fileId);
        });
    } catch (...) {
        // Out of memory: the upload goes on without its record.
    }
}

void StoreJournal::partDone(const std::string& fileId, int partNumber, const std::string& etag) noexcept {
    // Copying the strings or queueing the task may throw, and an exception leaving a noexcept
    // function would end the process.
    try {
        store_.post([fileId, partNumber, etag](Database& db) { report(db.putUploadPart(fileId, partNumber, etag), fileId); });
    } catch (...) {
    }
}

void StoreJournal::toDiscard(const transfer::JournalRecord& record) noexcept {
    try {
        Json stored = toStoredRecord(record);
        stored["discard"] = true;
        store_.post([stored = std::move(stored), fileId = record.fileId](Database& db) {
            report(db.startUpload(stored), fileId);
        });
    } catch (...) {
    }
}

void StoreJournal::ended(const std::string& fileId) noexcept {
    try {
        store_.post([fileId](Database& db) { report(db.endUpload(fileId), fileId); });
    } catch (...) {
    }
}

}  // namespace skiff::store
