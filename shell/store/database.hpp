// The local database "AppDatabase": one SQLite file in the user's data folder
// with the tables buckets, history and appSettings, and uploads and
// uploadParts for multipart uploads under way. Records are kept as the
// JSON values the pages hand over and come back equal, except that a bucket's
// secretKey is sealed on disk and opened again on every read (a secret that
// no longer opens reads as "" with "secretKeyUnreadable": true beside it).
//
// Not thread-safe: one thread owns a Database (the store thread in the program).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/secret_box.hpp"

struct sqlite3;

namespace skiff::store {

using Json = nlohmann::ordered_json;
using Outcome = std::expected<Json, std::string>;

inline constexpr int kSchemaVersion = 7;
inline constexpr char kDatabaseFileName[] = "AppDatabase.sqlite";

// Which finished items a history read is for: a tab's outcome, and a key
// search (case-insensitive substring; empty: every key).
struct HistoryFilter {
    enum class Tab { All, Completed, Failed } tab = Tab::All;
    std::string query;
};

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

    Outcome listBuckets();
    Outcome getBucket(std::int64_t id);            // the record, or null
    Outcome putBucket(Json record);                // the record's id
    Outcome deleteBucket(std::int64_t id);         // null
    // Marks every sealed secret that does not open with the current key (and
    // unmarks those that do again); answers how many are unreadable. A marked
    // secret reads as "" with "secretKeyUnreadable": true beside it, until a
    // new secret is put.
    Outcome markUnreadableSecrets();
    // KeepNewer leaves a record of the same fileId that is at least as recent.
    // A source (what the item was sent from) is kept beside the record, apart
    // from it, for sending the item again; null keeps any source already there.
    enum class HistoryWrite { Replace, KeepNewer };
    Outcome putHistory(const Json& record, HistoryWrite mode = HistoryWrite::Replace,
                       const Json& source = nullptr);  // null
    // Several records ({record, source?} each, as history.put takes them) in one
    // transaction: a burst of ended items costs one commit, not one each.
    // One that cannot be written leaves them all unwritten.
    Outcome putHistories(const Json& entries);  // null
    Outcome countHistory(const HistoryFilter& filter = {});  // a number
    // Newest timestamp first (ties: fileId descending).
    Outcome historyPage(std::int64_t skip, std::int64_t take, const HistoryFilter& filter = {});
    Outcome historySource(std::string_view fileId);  // the kept source, or null
    // Removing history also gives the freed pages back: the file shrinks.
    Outcome deleteHistory(std::string_view fileId);  // null
    Outcome clearHistory();                          // null
    Outcome getSettings();                         // record 1, or null
    Outcome putSettings(const Json& record);       // null

    // Multipart uploads under way, written by the upload journal: one record
    // each (by fileId), and every part the service has confirmed.
    Outcome startUpload(const Json& record);       // null; forgets parts of an earlier record
    Outcome putUploadPart(std::string_view fileId, std::int64_t partNumber, std::string_view etag);  // null
    Outcome endUpload(std::string_view fileId);    // null
    Outcome listUploads();                         // records, oldest first, each with its "parts"

    // Small values the store keeps about itself (where the master key lives).
    std::optional<std::string> meta(std::string_view name);
    std::expected<void, std::string> setMeta(std::string_view name, std::string_view value);

    int schemaVersion();

private:
    Outcome writeHistory(const Json& record, HistoryWrite mode, const Json& source);
    explicit Database(sqlite3* db) : db_(db) {}
    Json revealSecret(Json record) const;
    Outcome releaseFreePages();
    // How a history read finds its rows: the value bound for the query (the
    // folded key, or a trigram phrase), whether the key index answers, and
    // the number of matches when that is already known (or, counting, cheaply had).
    struct HistorySearch {
        std::string bound;
        bool byKeyIndex;
        std::optional<std::int64_t> matches;
    };
    HistorySearch planSearch(const HistoryFilter& filter, bool counting);

    sqlite3* db_ = nullptr;
    std::optional<SecretBox> box_;
};

}  // namespace skiff::store
