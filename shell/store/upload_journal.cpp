/*
 * Turns the upload engine's journal calls into tasks on the store thread. The writing calls copy
 * what they need on the caller's thread, queue it and return; a database write that fails is only
 * printed to stderr. The queue keeps the order of the calls, so started() has to come before
 * partDone() for the record to be written before its parts. uploadIdsFor alone blocks its caller,
 * waiting for an answer from that same queue.
 */
#include "store/upload_journal.hpp"

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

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
    // Whole seconds with the fraction cut off: 12.9 s after the epoch gives 12.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Json toStoredRecord(const transfer::JournalRecord& record) {
    Json out = Json::object();
    out["fileId"] = record.fileId;
    out["bucketId"] = record.bucketId ? Json(*record.bucketId) : Json(nullptr);
    out["key"] = record.key;
    out["path"] = contract::pathToWire(record.path);  // as r2_resume_upload takes it back
    out["size"] = record.size;
    out["modified"] = record.modified;
    out["partSize"] = record.partSize;
    out["uploadId"] = record.uploadId.empty() ? Json(nullptr) : Json(record.uploadId);
    // The time of this call, not of the database write, which may run later from the queue.
    out["timestamp"] = nowSeconds();
    if (record.intended) out["intended"] = record.intended->time_since_epoch().count();
    return out;
}

void StoreJournal::intended(const transfer::JournalRecord& record) noexcept {
    // The same write as started(): the record, which started() then replaces with its id.
    started(record);
}

std::optional<std::set<std::string>> StoreJournal::uploadIdsFor(const std::string& key) noexcept {
    try {
        // Shared with the task, because after a timeout the caller returns while the task may
        // still run and set its answer. Called on the store thread, this would block the very
        // queue that has to answer.
        auto answer = std::make_shared<std::promise<std::optional<std::set<std::string>>>>();
        auto later = answer->get_future();
        store_.post([answer, key](Database& db) {
            const Outcome listed = db.listUploads();
            // nullopt means the ids are not known; an empty set means the list was read and holds
            // none for this key.
            if (!listed || !listed->is_array()) return answer->set_value(std::nullopt);
            std::set<std::string> ids;
            for (const Json& record : *listed) {
                const auto id = record.find("uploadId");
                // A record with a null id, as intended() leaves it, adds nothing: ids null, "a"
                // and "b" under this key give {"a", "b"}.
                if (record.value("key", Json()) == key && id != record.end() && id->is_string()) ids.insert(id->get<std::string>());
            }
            answer->set_value(std::move(ids));
        });
        // A task dropped after the store's end breaks the promise: the wait ends at once.
        if (later.wait_for(kReadLimit) != std::future_status::ready) return std::nullopt;
        return later.get();
    } catch (...) {
        return std::nullopt;
    }
}

void StoreJournal::started(const transfer::JournalRecord& record) noexcept {
    // An exception leaving a noexcept function ends the program, so the conversion to JSON, which
    // allocates, is inside the try as well.
    try {
        store_.post([stored = toStoredRecord(record), fileId = record.fileId](Database& db) {
            report(db.startUpload(stored), fileId);
        });
    } catch (...) {
        // Out of memory: the upload goes on without its record.
    }
}

void StoreJournal::partDone(const std::string& fileId, int partNumber, const std::string& etag) noexcept {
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
        // The id is captured by value, since the caller's string may be gone when the task runs.
        store_.post([fileId](Database& db) { report(db.endUpload(fileId), fileId); });
    } catch (...) {
    }
}

}  // namespace skiff::store
