#include "store/schema.hpp"

#include <fmt/format.h>

#include "store/history_search.hpp"
#include "store/sql.hpp"

namespace skiff::store {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE buckets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bucketName TEXT,
    record TEXT NOT NULL
);
CREATE INDEX buckets_bucketName ON buckets (bucketName);
CREATE TABLE history (
    fileId TEXT PRIMARY KEY NOT NULL,
    timestamp NUMERIC,
    status TEXT,
    record TEXT NOT NULL
);
CREATE INDEX history_timestamp ON history (timestamp, fileId);
CREATE INDEX history_status ON history (status);
CREATE TABLE appSettings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    record TEXT NOT NULL
);
CREATE TABLE meta (
    name TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
)sql";

// Tables added after schema version 7, made on every open where missing, so
// that databases written before them load, and older programs can still open
// the file.
constexpr const char* kUploadsSchema = R"sql(
CREATE TABLE IF NOT EXISTS uploads (
    fileId TEXT PRIMARY KEY NOT NULL,
    record TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS uploadParts (
    fileId TEXT NOT NULL,
    partNumber INTEGER NOT NULL,
    etag TEXT NOT NULL,
    PRIMARY KEY (fileId, partNumber)
);
)sql";

// The watched folders' memory (watched_files.hpp), added the same way.
constexpr const char* kWatchedSchema = R"sql(
CREATE TABLE IF NOT EXISTS watchedFolders (
    folder TEXT PRIMARY KEY NOT NULL
);
CREATE TABLE IF NOT EXISTS watchedFiles (
    folder TEXT NOT NULL,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    PRIMARY KEY (folder, path)
);
)sql";

// Columns and tables the history gained after schema version 7, added on
// every open where missing (older programs still open the file, and rows they
// write without them are filled in at the next open):
// - keyFolded: the object key case-folded, for search by substring;
// - outcome: "completed" (succeeded) or "failed" (failed or cancelled), the
//   tabs a page is read for; null for any other status;
// - historySources: what a finished item was sent from, for sending it again,
//   apart from the records so that page reads never load it;
// - historyKeys: an FTS5 trigram index of keyFolded (rowid = the history
//   row's), kept in step by triggers, that finds a query of three characters
//   or more without reading every key.
// Each index ends in keyFolded so that a search reads the index alone.
constexpr const char* kHistoryColumns[][2] = {{"keyFolded", "TEXT"}, {"outcome", "TEXT"}};
constexpr const char* kHistoryExtras = R"sql(
CREATE INDEX IF NOT EXISTS history_search ON history (timestamp, fileId, keyFolded);
CREATE INDEX IF NOT EXISTS history_outcome ON history (outcome, timestamp, fileId, keyFolded);
CREATE TABLE IF NOT EXISTS historySources (
    fileId TEXT PRIMARY KEY NOT NULL,
    source TEXT NOT NULL
);
CREATE TRIGGER IF NOT EXISTS history_keys_insert AFTER INSERT ON history WHEN new.keyFolded IS NOT NULL BEGIN
    INSERT INTO historyKeys (rowid, keyFolded) VALUES (new.rowid, new.keyFolded);
END;
CREATE TRIGGER IF NOT EXISTS history_keys_delete AFTER DELETE ON history WHEN old.keyFolded IS NOT NULL BEGIN
    INSERT INTO historyKeys (historyKeys, rowid, keyFolded) VALUES ('delete', old.rowid, old.keyFolded);
END;
CREATE TRIGGER IF NOT EXISTS history_keys_update AFTER UPDATE OF keyFolded ON history BEGIN
    INSERT INTO historyKeys (historyKeys, rowid, keyFolded)
        SELECT 'delete', old.rowid, old.keyFolded WHERE old.keyFolded IS NOT NULL;
    INSERT INTO historyKeys (rowid, keyFolded) SELECT new.rowid, new.keyFolded WHERE new.keyFolded IS NOT NULL;
END;
)sql";
// Contentless: the keys are in history already; a 'delete' names the old value.
constexpr const char* kHistoryKeysTable =
    "CREATE VIRTUAL TABLE historyKeys USING fts5(keyFolded, content='', tokenize='trigram')";

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    Statement st(db, fmt::format("SELECT 1 FROM pragma_table_info('{}') WHERE name = ?", table));
    st.bind(1, std::string_view(column));
    return st.step();
}

// skiff_fold(text): foldKey in SQL, for filling in rows written without keyFolded.
void foldFunction(sqlite3_context* context, int, sqlite3_value** args) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const std::string folded = foldKey(text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(args[0])))
                                            : std::string_view());
    sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Adds what the history gained after version 7, and fills it in for rows
// written without it (by an older program, or before it existed).
Outcome addHistoryExtras(sqlite3* db) {
    for (const auto& [name, type] : kHistoryColumns) {
        if (hasColumn(db, "history", name)) continue;
        if (auto added = exec(db, fmt::format("ALTER TABLE history ADD COLUMN {} {}", name, type).c_str()); !added)
            return std::unexpected(added.error());
    }
    bool keysIndexed = false;
    {
        Statement st(db, "SELECT 1 FROM sqlite_master WHERE name = 'historyKeys'");
        keysIndexed = st.step();
    }
    if (!keysIndexed) {
        if (auto made = exec(db, kHistoryKeysTable); !made) return std::unexpected(made.error());
        if (auto filled = exec(db, "INSERT INTO historyKeys (rowid, keyFolded) "
                                   "SELECT rowid, keyFolded FROM history WHERE keyFolded IS NOT NULL");
            !filled)
            return std::unexpected(filled.error());
    }
    if (auto made = exec(db, kHistoryExtras); !made) return std::unexpected(made.error());
    // One statement for every unfilled row: far quicker over a long history
    // than reading and writing each record here.
    if (auto filled = exec(db, R"sql(
UPDATE history SET
    keyFolded = CASE WHEN json_valid(record) AND json_type(record, '$.filename') = 'text'
                     THEN skiff_fold(json_extract(record, '$.filename')) ELSE '' END,
    outcome = CASE status WHEN 'success' THEN 'completed' WHEN 'error' THEN 'failed'
                          WHEN 'cancelled' THEN 'failed' END
WHERE keyFolded IS NULL)sql");
        !filled)
        return std::unexpected(filled.error());
    return nullptr;
}

// Deleted history gives its pages back to the file system at once (after
// secure_delete has zeroed them): incremental vacuum moves only the freed
// pages, where VACUUM would rewrite the whole file on every removal. A file
// made before this mode is rewritten once, when it is first opened.
std::expected<void, std::string> useIncrementalVacuum(sqlite3* db) {
    {
        Statement mode(db, "PRAGMA auto_vacuum");
        if (mode.step() && mode.integer(0) == 2) return {};
    }
    if (auto set = exec(db, "PRAGMA auto_vacuum=INCREMENTAL"); !set) return set;
    return exec(db, "VACUUM");
}

}  // namespace

void addSchemaFunctions(sqlite3* db) {
    sqlite3_create_function(db, "skiff_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction, nullptr,
                            nullptr);
}

std::expected<void, std::string> prepareSchema(sqlite3* db) {
    auto created = inTransaction(db, [&]() -> Outcome {
        const int version = schemaVersion(db);
        if (version != kSchemaVersion && version != 0)
            return std::unexpected(fmt::format("schema version {} is not the version {} this program knows",
                                               version, kSchemaVersion));
        if (version == 0) {
            if (auto made = exec(db, kSchema); !made) return std::unexpected(made.error());
            if (auto set = exec(db, fmt::format("PRAGMA user_version={}", kSchemaVersion).c_str()); !set)
                return std::unexpected(set.error());
        }
        if (auto made = exec(db, kUploadsSchema); !made) return std::unexpected(made.error());
        if (auto made = exec(db, kWatchedSchema); !made) return std::unexpected(made.error());
        return addHistoryExtras(db);
    });
    if (!created) return std::unexpected(created.error());
    return useIncrementalVacuum(db);
}

int schemaVersion(sqlite3* db) {
    Statement st(db, "PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : -1;
}

}  // namespace skiff::store
