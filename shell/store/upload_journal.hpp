// The engine's upload journal kept in the local database: each call becomes
// one small write queued to the store thread, so upload threads never wait
// for the disk. A record holds no secret: its bucket is named by id.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "store/store.hpp"
#include "transfer/journal.hpp"

namespace skiff::store {

class StoreJournal final : public transfer::UploadJournal {
public:
    explicit StoreJournal(Store& store) : store_(store) {}

    // Written without its upload id (null), with "intended" (milliseconds since the epoch).
    void intended(const transfer::JournalRecord& record) noexcept override;
    void started(const transfer::JournalRecord& record) noexcept override;
    void partDone(const std::string& fileId, int partNumber, const std::string& etag) noexcept override;
    void ended(const std::string& fileId) noexcept override;
    // Written as the record again, with "discard": true (parts are no longer needed).
    void toDiscard(const transfer::JournalRecord& record) noexcept override;
    // Read on the store thread after the writes already queued; waits for it at most kReadLimit.
    std::optional<std::set<std::string>> uploadIdsFor(const std::string& key) noexcept override;

    static constexpr std::chrono::seconds kReadLimit{10};

private:
    Store& store_;
};

// The stored form of a record, as the pages read it from "uploads.list". A
// record whose upload is to be discarded has "discard": true; records without
// the field, also those of earlier versions, are uploads to resume, but for a
// record whose "uploadId" is null: its create was never answered, and what it
// may have opened is to be aborted (r2_discard_upload with its "intended").
nlohmann::ordered_json toStoredRecord(const transfer::JournalRecord& record);

}  // namespace skiff::store
