// The local database "AppDatabase": one SQLite file in the user's data folder
// with the tables buckets, history and appSettings, and uploads and
// uploadParts for multipart uploads under way. Records are kept as the
// JSON values the pages hand over and come back equal, except that a bucket's
// secretKey is sealed on disk and opened again on every read (a secret that
// no longer opens reads as "" with "secretKeyUnreadable": true beside it).
//
// The Database owns the connection; each table's rules live in its own file
// (buckets, settings, history, history_search, uploads, watched_files), the tables
// themselves in schema.cpp, and the operations the pages call by name in
// operations.cpp.
//
// Not thread-safe: one thread owns a Database (the store thread in the program).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/buckets.hpp"
#include "store/history.hpp"
#include "store/history_search.hpp"
#include "store/record.hpp"
#include "store/secret_box.hpp"
#include "store/settings.hpp"
#include "store/uploads.hpp"
#include "store/watched_files.hpp"

struct sqlite3;

namespace skiff::store {

inline constexpr char kDatabaseFileName[] = "AppDatabase.sqlite";

class Database {
public:
    // Creates the file and its tables when missing. Writes are durable once
    // they return: WAL with a full sync at every commit.
    // The path is UTF-8 on every platform, as SQLite takes it.
    static std::expected<Database, std::string> open(const std::string& path);

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // Without a box, bucket writes that carry a secret fail and sealed secrets read as "".
    void setSecretBox(std::optional<SecretBox> box) { box_ = std::move(box); }

    // Runs one named operation with its JSON arguments, as the pages call it.
    Outcome run(std::string_view operation, const Json& args);

    // See buckets.hpp.
    Outcome listBuckets() { return buckets().list(); }
    Outcome getBucket(std::int64_t id) { return buckets().get(id); }            // the record, or null
    Outcome putBucket(Json record) { return buckets().put(std::move(record)); }  // the record's id
    Outcome deleteBucket(std::int64_t id) { return buckets().remove(id); }      // null
    Outcome markUnreadableSecrets() { return buckets().markUnreadableSecrets(); }

    // See history.hpp and history_search.hpp.
    using HistoryWrite = store::HistoryWrite;
    Outcome putHistory(const Json& record, HistoryWrite mode = HistoryWrite::Replace,
                       const Json& source = nullptr) {  // null
        return History(db_).put(record, mode, source);
    }
    Outcome putHistories(const Json& entries) { return History(db_).putMany(entries); }  // null
    Outcome countHistory(const HistoryFilter& filter = {}) { return HistorySearch(db_).count(filter); }
    Outcome historyPage(std::int64_t skip, std::int64_t take, const HistoryFilter& filter = {}) {
        return HistorySearch(db_).page(skip, take, filter);
    }
    Outcome historySource(std::string_view fileId) { return History(db_).source(fileId); }
    Outcome deleteHistory(std::string_view fileId) { return History(db_).remove(fileId); }
    Outcome clearHistory() { return History(db_).clear(); }

    // See settings.hpp.
    Outcome getSettings() { return Settings(db_).get(); }                      // record 1, or null
    Outcome putSettings(const Json& record) { return Settings(db_).put(record); }  // null
    std::optional<std::string> meta(std::string_view name) { return StoreMeta(db_).get(name); }
    std::expected<void, std::string> setMeta(std::string_view name, std::string_view value) {
        return StoreMeta(db_).set(name, value);
    }

    // Multipart uploads under way, written by the upload journal; see uploads.hpp.
    Outcome startUpload(const Json& record) { return Uploads(db_).start(record); }
    Outcome putUploadPart(std::string_view fileId, std::int64_t partNumber, std::string_view etag) {
        return Uploads(db_).putPart(fileId, partNumber, etag);
    }
    Outcome endUpload(std::string_view fileId) { return Uploads(db_).end(fileId); }
    Outcome listUploads() { return Uploads(db_).list(); }

    // The watched folders' memory; see watched_files.hpp. Not reachable from the pages.
    WatchedFiles watchedFiles() { return WatchedFiles(db_); }

    int schemaVersion();

private:
    explicit Database(sqlite3* db) : db_(db) {}
    Buckets buckets() { return Buckets(db_, box_); }

    sqlite3* db_ = nullptr;
    std::optional<SecretBox> box_;
};

}  // namespace skiff::store
