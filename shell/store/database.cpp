#include "store/database.hpp"

#include <sqlite3.h>

#include <QString>

#include <fmt/format.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace skiff::store {
namespace {

constexpr char kSealedMember[] = "sealed";
// Beside "sealed": the value did not open with the master key in use when the
// store last looked. The sealed text stays, in case the old key turns up.
constexpr char kUnreadableMember[] = "unreadable";
// What a read adds to a record whose saved secret must be entered again.
constexpr char kUnreadableFlag[] = "secretKeyUnreadable";

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        rc_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return rc_ == SQLITE_OK || rc_ == SQLITE_ROW || rc_ == SQLITE_DONE; }
    std::string error() const { return sqlite3_errmsg(db_); }

    Statement& bind(int at, std::int64_t value) {
        if (ok()) rc_ = sqlite3_bind_int64(stmt_, at, value);
        return *this;
    }
    Statement& bind(int at, double value) {
        if (ok()) rc_ = sqlite3_bind_double(stmt_, at, value);
        return *this;
    }
    Statement& bind(int at, std::string_view text) {
        if (ok()) rc_ = sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindNull(int at) {
        if (ok()) rc_ = sqlite3_bind_null(stmt_, at);
        return *this;
    }

    // Ready to run again, with its bindings cleared.
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        if (stmt_) rc_ = SQLITE_OK;
    }

    // True while a row is available; check ok() afterwards.
    bool step() {
        if (!ok()) return false;
        rc_ = sqlite3_step(stmt_);
        return rc_ == SQLITE_ROW;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
    }
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

std::expected<void, std::string> exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return std::unexpected(text);
}

// Runs fn inside one write transaction; rolls back when it fails.
template <typename Fn>
Outcome inTransaction(sqlite3* db, Fn&& fn) {
    if (auto begun = exec(db, "BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    Outcome result = fn();
    if (!result) {
        exec(db, "ROLLBACK");
        return result;
    }
    if (auto committed = exec(db, "COMMIT"); !committed) {
        exec(db, "ROLLBACK");
        return std::unexpected(committed.error());
    }
    return result;
}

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

std::expected<Json, std::string> parseRecord(const std::string& text) {
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object()) return std::unexpected(std::string("a stored record is damaged"));
    return value;
}

void warn(const std::string& text) {
    std::fprintf(stderr, "skiff: store: %s\n", text.c_str());
    std::fflush(stderr);
}

std::optional<std::int64_t> integerArg(const Json& args, const char* name) {
    if (!args.is_object() || !args.contains(name)) return std::nullopt;
    const Json& v = args[name];
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// The status column holds what kind of end an item had: the status string
// itself, or the one member name of an object status ("error").
std::optional<std::string> statusKind(const Json& status) {
    if (status.is_string()) return status.get<std::string>();
    if (status.is_object() && status.size() == 1) return status.begin().key();
    return std::nullopt;
}

// The record in the first column of the statement's first row, or null.
Outcome firstRecord(Statement& st) {
    if (st.step()) {
        auto record = parseRecord(st.text(0));
        if (!record) return std::unexpected(record.error());
        return *record;
    }
    if (!st.ok()) return std::unexpected(st.error());
    return nullptr;
}

// Runs each DELETE for one fileId, all in one transaction.
Outcome deleteByFileId(sqlite3* db, std::initializer_list<const char*> statements, std::string_view fileId) {
    return inTransaction(db, [&]() -> Outcome {
        for (const char* sql : statements) {
            Statement st(db, sql);
            st.bind(1, fileId);
            st.step();
            if (!st.ok()) return std::unexpected(st.error());
        }
        return nullptr;
    });
}

// Unicode case folding (one character to one), so that "Ä" finds "ä" as "A" finds "a".
std::string foldKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toCaseFolded().toStdString();
}

std::expected<HistoryFilter, std::string> historyFilterArg(const Json& args, std::string_view operation) {
    HistoryFilter filter;
    if (!args.is_object()) return filter;
    if (auto tab = args.find("tab"); tab != args.end() && !tab->is_null()) {
        const std::string name = tab->is_string() ? tab->get<std::string>() : std::string();
        if (name == "completed") filter.tab = HistoryFilter::Tab::Completed;
        else if (name == "failed") filter.tab = HistoryFilter::Tab::Failed;
        else if (name != "all")
            return std::unexpected(fmt::format("{}: \"tab\" is one of \"all\", \"completed\", \"failed\"", operation));
    }
    if (auto query = args.find("query"); query != args.end() && !query->is_null()) {
        if (!query->is_string()) return std::unexpected(fmt::format("{}: \"query\" must be text", operation));
        filter.query = query->get<std::string>();
    }
    return filter;
}

std::optional<std::string> outcomeOf(const std::optional<std::string>& kind) {
    if (kind == "success") return "completed";
    if (kind == "error" || kind == "cancelled") return "failed";
    return std::nullopt;
}

std::string keyOf(const Json& record) {
    const auto it = record.find("filename");
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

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

std::expected<Database, std::string> Database::open(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        return std::unexpected(fmt::format("cannot open {}: {}", path, raw ? sqlite3_errmsg(raw) : "out of memory"));
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_create_function(raw, "skiff_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction, nullptr,
                            nullptr);

    // Set before the first table is made; older files are converted below.
    if (auto set = exec(raw, "PRAGMA auto_vacuum=INCREMENTAL"); !set)
        return std::unexpected(fmt::format("cannot open {}: {}", path, set.error()));
    // Another instance may hold the file; the busy timeout covers short waits.
    // recursive_triggers: a record replaced by INSERT OR REPLACE leaves the key index too.
    for (const char* pragma : {"PRAGMA recursive_triggers=ON", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA secure_delete=ON"}) {
        if (auto done = exec(raw, pragma); !done)
            return std::unexpected(fmt::format("cannot open {}: {}", path, done.error()));
    }

    auto created = inTransaction(raw, [&]() -> Outcome {
        const int version = db.schemaVersion();
        if (version != kSchemaVersion && version != 0)
            return std::unexpected(fmt::format("schema version {} is not the version {} this program knows",
                                               version, kSchemaVersion));
        if (version == 0) {
            if (auto made = exec(raw, kSchema); !made) return std::unexpected(made.error());
            if (auto set = exec(raw, fmt::format("PRAGMA user_version={}", kSchemaVersion).c_str()); !set)
                return std::unexpected(set.error());
        }
        if (auto made = exec(raw, kUploadsSchema); !made) return std::unexpected(made.error());
        return addHistoryExtras(raw);
    });
    if (!created) return std::unexpected(fmt::format("cannot open {}: {}", path, created.error()));
    if (auto vacuum = useIncrementalVacuum(raw); !vacuum)
        return std::unexpected(fmt::format("cannot open {}: {}", path, vacuum.error()));
    return db;
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), box_(std::move(other.box_)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
        box_ = std::move(other.box_);
    }
    return *this;
}

Database::~Database() { sqlite3_close_v2(db_); }

int Database::schemaVersion() {
    Statement st(db_, "PRAGMA user_version");
    return st.step() ? static_cast<int>(st.integer(0)) : -1;
}

std::optional<std::string> Database::meta(std::string_view name) {
    Statement st(db_, "SELECT value FROM meta WHERE name = ?");
    st.bind(1, name);
    if (st.step()) return st.text(0);
    return std::nullopt;
}

std::expected<void, std::string> Database::setMeta(std::string_view name, std::string_view value) {
    Statement st(db_, "INSERT OR REPLACE INTO meta (name, value) VALUES (?, ?)");
    st.bind(1, name).bind(2, value);
    st.step();
    if (!st.ok()) return std::unexpected(st.error());
    return {};
}

Outcome Database::run(std::string_view operation, const Json& args) {
    auto needId = [&]() -> std::expected<std::int64_t, std::string> {
        if (auto id = integerArg(args, "id")) return *id;
        return std::unexpected(fmt::format("{} needs an integer \"id\"", operation));
    };
    auto needRecord = [&]() -> std::expected<Json, std::string> {
        if (args.is_object() && args.contains("record") && args["record"].is_object()) return args["record"];
        return std::unexpected(fmt::format("{} needs an object \"record\"", operation));
    };

    if (operation == "buckets.list") return listBuckets();
    if (operation == "buckets.get") {
        auto id = needId();
        return id ? getBucket(*id) : std::unexpected(id.error());
    }
    if (operation == "buckets.put") {
        auto record = needRecord();
        return record ? putBucket(std::move(*record)) : std::unexpected(record.error());
    }
    if (operation == "buckets.delete") {
        auto id = needId();
        return id ? deleteBucket(*id) : std::unexpected(id.error());
    }
    if (operation == "history.put") {
        auto record = needRecord();
        if (!record) return std::unexpected(record.error());
        const Json source = args.value("source", Json());
        if (!source.is_null() && !source.is_object())
            return std::unexpected(std::string("history.put: \"source\" must be an object"));
        return putHistory(*record, HistoryWrite::Replace, source);
    }
    if (operation == "history.putMany") {
        if (!args.is_object() || !args.contains("entries") || !args["entries"].is_array())
            return std::unexpected(std::string("history.putMany needs an array \"entries\""));
        return putHistories(args["entries"]);
    }
    if (operation == "history.count" || operation == "history.page") {
        auto filter = historyFilterArg(args, operation);
        if (!filter) return std::unexpected(filter.error());
        if (operation == "history.count") return countHistory(*filter);
        const auto skip = integerArg(args, "skip");
        const auto take = integerArg(args, "take");
        if (!skip || !take || *skip < 0 || *take < 0)
            return std::unexpected(std::string("history.page needs whole numbers \"skip\" and \"take\", 0 or more"));
        return historyPage(*skip, *take, *filter);
    }
    if (operation == "history.delete" || operation == "history.source") {
        if (!args.is_object() || !args.contains("fileId") || !args["fileId"].is_string())
            return std::unexpected(fmt::format("{} needs a text \"fileId\"", operation));
        const std::string fileId = args["fileId"].get<std::string>();
        return operation == "history.delete" ? deleteHistory(fileId) : historySource(fileId);
    }
    if (operation == "history.clear") return clearHistory();
    if (operation == "uploads.list") return listUploads();
    if (operation == "uploads.delete") {
        if (!args.is_object() || !args.contains("fileId") || !args["fileId"].is_string())
            return std::unexpected(std::string("uploads.delete needs a text \"fileId\""));
        return endUpload(args["fileId"].get<std::string>());
    }
    if (operation == "settings.get") return getSettings();
    if (operation == "settings.put") {
        auto record = needRecord();
        return record ? putSettings(*record) : std::unexpected(record.error());
    }
    return std::unexpected(fmt::format("store operation {} not found", operation));
}

Json Database::revealSecret(Json record) const {
    auto it = record.find("secretKey");
    if (it == record.end() || !it->is_object() || !it->contains(kSealedMember)) return record;  // plain: as stored
    if (it->contains(kUnreadableMember)) {
        *it = "";
        record[kUnreadableFlag] = true;
        return record;
    }
    const Json& sealed = (*it)[kSealedMember];
    std::expected<std::string, std::string> plain = std::unexpected(std::string("no master key in this session"));
    if (box_ && sealed.is_string()) plain = box_->open(sealed.get<std::string>());
    else if (box_) plain = std::unexpected(std::string("the sealed value is not text"));
    if (!plain) {
        // The key that sealed it is gone; the user can enter the secret again.
        warn(fmt::format("the secret key of bucket {} cannot be opened: {}", record.value("id", Json()).dump(),
                         plain.error()));
        *it = "";
    } else {
        *it = std::move(*plain);
    }
    return record;
}

Outcome Database::listBuckets() {
    Statement st(db_, "SELECT id, record FROM buckets ORDER BY id");
    Json list = Json::array();
    while (st.step()) {
        auto record = parseRecord(st.text(1));
        if (!record) {
            warn(fmt::format("bucket {} skipped: {}", st.integer(0), record.error()));
            continue;
        }
        list.push_back(revealSecret(std::move(*record)));
    }
    if (!st.ok()) return std::unexpected(st.error());
    return list;
}

Outcome Database::getBucket(std::int64_t id) {
    Statement st(db_, "SELECT record FROM buckets WHERE id = ?");
    st.bind(1, id);
    if (st.step()) {
        auto record = parseRecord(st.text(0));
        if (!record) return std::unexpected(record.error());
        return revealSecret(std::move(*record));
    }
    if (!st.ok()) return std::unexpected(st.error());
    return nullptr;
}

Outcome Database::markUnreadableSecrets() {
    if (!box_) return std::unexpected(std::string("no master key in this session"));
    std::vector<std::pair<std::int64_t, Json>> changed;
    std::int64_t unreadable = 0;
    {
        Statement st(db_, "SELECT id, record FROM buckets ORDER BY id");
        while (st.step()) {
            auto record = parseRecord(st.text(1));
            if (!record) continue;
            auto it = record->find("secretKey");
            if (it == record->end() || !it->is_object() || !it->contains(kSealedMember)) continue;
            const Json& sealed = (*it)[kSealedMember];
            const bool opens = sealed.is_string() && box_->open(sealed.get<std::string>()).has_value();
            const bool marked = it->contains(kUnreadableMember);
            if (!opens) ++unreadable;
            if (opens == !marked) continue;
            if (opens) it->erase(kUnreadableMember);
            else (*it)[kUnreadableMember] = true;
            changed.emplace_back(st.integer(0), std::move(*record));
        }
        if (!st.ok()) return std::unexpected(st.error());
    }
    auto written = inTransaction(db_, [&]() -> Outcome {
        for (const auto& [id, record] : changed) {
            Statement put(db_, "UPDATE buckets SET record = ? WHERE id = ?");
            put.bind(1, record.dump()).bind(2, id);
            put.step();
            if (!put.ok()) return std::unexpected(put.error());
        }
        return nullptr;
    });
    if (!written) return written;
    return unreadable;
}

Outcome Database::putBucket(Json record) {
    // The store's own mark on a read, never part of what is kept.
    record.erase(kUnreadableFlag);
    std::optional<std::int64_t> id;
    if (auto it = record.find("id"); it != record.end() && !it->is_null()) {
        id = integerArg(record, "id");
        if (!id) return std::unexpected(std::string("buckets.put: a bucket's \"id\" must be a whole number"));
    }
    if (auto it = record.find("secretKey"); it != record.end() && it->is_string()) {
        if (!box_)
            return std::unexpected(std::string(
                "buckets.put: secret keys cannot be protected in this session (no master key), nothing was saved"));
        auto sealed = box_->seal(it->get<std::string>());
        if (!sealed) return std::unexpected("buckets.put: " + sealed.error());
        *it = Json{{kSealedMember, std::move(*sealed)}};
    }
    const std::string name = record.contains("bucketName") && record["bucketName"].is_string()
                                 ? record["bucketName"].get<std::string>()
                                 : std::string();

    return inTransaction(db_, [&]() -> Outcome {
        std::int64_t key = 0;
        if (id) {
            key = *id;
        } else {
            // A new record: the table's counter gives the id, which the record then carries.
            Statement insert(db_, "INSERT INTO buckets (id, bucketName, record) VALUES (NULL, ?, '{}')");
            insert.bind(1, name);
            insert.step();
            if (!insert.ok()) return std::unexpected(insert.error());
            key = sqlite3_last_insert_rowid(db_);
            record["id"] = key;
        }
        Statement put(db_, "INSERT OR REPLACE INTO buckets (id, bucketName, record) VALUES (?, ?, ?)");
        put.bind(1, key).bind(2, name).bind(3, record.dump());
        put.step();
        if (!put.ok()) return std::unexpected(put.error());
        return key;
    });
}

Outcome Database::deleteBucket(std::int64_t id) {
    Statement st(db_, "DELETE FROM buckets WHERE id = ?");
    st.bind(1, id);
    st.step();
    if (!st.ok()) return std::unexpected(st.error());
    return nullptr;
}

Outcome Database::writeHistory(const Json& record, HistoryWrite mode, const Json& source) {
    auto fileId = record.find("fileId");
    if (fileId == record.end() || !fileId->is_string())
        return std::unexpected(std::string("history.put: the record needs a text \"fileId\""));
    const std::string id = fileId->get<std::string>();
    Statement st(db_, mode == HistoryWrite::Replace
                          ? "INSERT OR REPLACE INTO history (fileId, timestamp, status, record, keyFolded, outcome) "
                            "VALUES (?, ?, ?, ?, ?, ?)"
                          : "INSERT INTO history (fileId, timestamp, status, record, keyFolded, outcome) "
                            "VALUES (?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT (fileId) DO UPDATE SET timestamp = excluded.timestamp, "
                            "status = excluded.status, record = excluded.record, "
                            "keyFolded = excluded.keyFolded, outcome = excluded.outcome "
                            "WHERE history.timestamp IS NULL OR history.timestamp < excluded.timestamp");
    st.bind(1, id);
    const auto ts = record.find("timestamp");
    if (ts != record.end() && ts->is_number_integer()) st.bind(2, ts->get<std::int64_t>());
    else if (ts != record.end() && ts->is_number()) st.bind(2, ts->get<double>());
    else st.bindNull(2);
    const auto status = record.find("status");
    const auto kind = status != record.end() ? statusKind(*status) : std::nullopt;
    if (kind) st.bind(3, *kind);
    else st.bindNull(3);
    st.bind(4, record.dump());
    st.bind(5, foldKey(keyOf(record)));
    if (auto outcome = outcomeOf(kind)) st.bind(6, *outcome);
    else st.bindNull(6);
    st.step();
    if (!st.ok()) return std::unexpected(st.error());
    if (source.is_null()) return nullptr;
    Statement keep(db_, "INSERT OR REPLACE INTO historySources (fileId, source) VALUES (?, ?)");
    keep.bind(1, id).bind(2, source.dump());
    keep.step();
    if (!keep.ok()) return std::unexpected(keep.error());
    return nullptr;
}

Outcome Database::putHistory(const Json& record, HistoryWrite mode, const Json& source) {
    return inTransaction(db_, [&] { return writeHistory(record, mode, source); });
}

Outcome Database::putHistories(const Json& entries) {
    return inTransaction(db_, [&]() -> Outcome {
        for (const Json& entry : entries) {
            const auto record = entry.is_object() ? entry.find("record") : entry.end();
            if (record == entry.end() || !record->is_object())
                return std::unexpected(std::string("history.putMany: each entry needs an object \"record\""));
            const Json source = entry.value("source", Json());
            if (!source.is_null() && !source.is_object())
                return std::unexpected(std::string("history.putMany: \"source\" must be an object"));
            if (auto written = writeHistory(*record, HistoryWrite::Replace, source); !written) return written;
        }
        return nullptr;
    });
}

namespace {

// Up to this many matches a search reads the matching rows from the key
// index and sorts them; with more, walking the time index and testing each key
// finds a page sooner.
constexpr std::int64_t kFewMatches = 5000;

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The query as one FTS5 phrase: within double quotes every character is
// plain text, a double quote written twice.
std::string trigramPhrase(std::string_view folded) {
    std::string phrase = "\"";
    for (const char c : folded) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    return phrase + "\"";
}

// The conditions, from fixed texts only: the query itself is always bound as ?1.
std::string historyWhere(const HistoryFilter& filter, bool byKeyIndex) {
    std::string where = byKeyIndex ? "WHERE rowid IN (SELECT rowid FROM historyKeys WHERE historyKeys MATCH ?1)"
                                   : "WHERE (?1 = '' OR instr(keyFolded, ?1) > 0)";
    if (filter.tab == HistoryFilter::Tab::Completed) where += " AND outcome = 'completed'";
    if (filter.tab == HistoryFilter::Tab::Failed) where += " AND outcome = 'failed'";
    return where;
}

}  // namespace

Database::HistorySearch Database::planSearch(const HistoryFilter& filter, bool counting) {
    HistorySearch plan{foldKey(filter.query), false, std::nullopt};
    if (characterCount(plan.bound) < 3) return plan;
    // Trigrams find the rows that hold the query; a query of fewer than three
    // characters has none and is tested against every key instead.
    const std::string phrase = trigramPhrase(plan.bound);
    Statement few(db_, "SELECT count(*) FROM (SELECT 1 FROM historyKeys WHERE historyKeys MATCH ?1 LIMIT ?2)");
    few.bind(1, phrase).bind(2, kFewMatches + 1);
    if (!few.step()) return plan;  // the walk below answers, or says what is wrong
    const std::int64_t found = few.integer(0);
    if (found <= kFewMatches) {
        plan.bound = phrase;
        plan.byKeyIndex = true;
        if (filter.tab == HistoryFilter::Tab::All) plan.matches = found;
    } else if (counting && filter.tab == HistoryFilter::Tab::All) {
        Statement all(db_, "SELECT count(*) FROM historyKeys WHERE historyKeys MATCH ?1");
        all.bind(1, phrase);
        if (all.step()) plan.matches = all.integer(0);
    }
    return plan;
}

Outcome Database::countHistory(const HistoryFilter& filter) {
    const HistorySearch plan = planSearch(filter, true);
    if (plan.matches) return *plan.matches;
    Statement st(db_, "SELECT count(*) FROM history " + historyWhere(filter, plan.byKeyIndex));
    st.bind(1, plan.bound);
    if (st.step()) return st.integer(0);
    return std::unexpected(st.error());
}

Outcome Database::historyPage(std::int64_t skip, std::int64_t take, const HistoryFilter& filter) {
    const HistorySearch plan = planSearch(filter, false);
    // The page's rows are found in an index that holds everything the
    // conditions need; only those rows' records are then read.
    Statement st(db_, "SELECT fileId, record FROM history WHERE rowid IN (SELECT rowid FROM history " +
                          historyWhere(filter, plan.byKeyIndex) +
                          " ORDER BY timestamp DESC, fileId DESC LIMIT ?2 OFFSET ?3) "
                          "ORDER BY timestamp DESC, fileId DESC");
    st.bind(1, plan.bound).bind(2, take).bind(3, skip);
    Json list = Json::array();
    while (st.step()) {
        auto record = parseRecord(st.text(1));
        if (!record) {
            warn(fmt::format("history record {} skipped: {}", st.text(0), record.error()));
            continue;
        }
        list.push_back(std::move(*record));
    }
    if (!st.ok()) return std::unexpected(st.error());
    return list;
}

Outcome Database::historySource(std::string_view fileId) {
    Statement st(db_, "SELECT source FROM historySources WHERE fileId = ?");
    st.bind(1, fileId);
    return firstRecord(st);
}

Outcome Database::deleteHistory(std::string_view fileId) {
    auto deleted = deleteByFileId(db_, {"DELETE FROM historySources WHERE fileId = ?", "DELETE FROM history WHERE fileId = ?"}, fileId);
    if (!deleted) return deleted;
    return releaseFreePages();
}

Outcome Database::clearHistory() {
    auto cleared = inTransaction(db_, [&]() -> Outcome {
        for (const char* sql : {"DELETE FROM historySources", "DELETE FROM history"})
            if (auto done = exec(db_, sql); !done) return std::unexpected(done.error());
        return nullptr;
    });
    if (!cleared) return cleared;
    return releaseFreePages();
}

Outcome Database::releaseFreePages() {
    if (auto vacuumed = exec(db_, "PRAGMA incremental_vacuum"); !vacuumed) return std::unexpected(vacuumed.error());
    // In WAL mode the file itself shrinks when the log is written back.
    if (auto written = exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)"); !written) return std::unexpected(written.error());
    return nullptr;
}

Outcome Database::getSettings() {
    Statement st(db_, "SELECT record FROM appSettings WHERE id = 1");
    return firstRecord(st);
}

Outcome Database::putSettings(const Json& record) {
    // Only record 1 exists: id first, then every other field as given.
    Json stored = Json::object();
    stored["id"] = 1;
    for (auto it = record.begin(); it != record.end(); ++it)
        if (it.key() != "id") stored[it.key()] = it.value();
    Statement st(db_, "INSERT OR REPLACE INTO appSettings (id, record) VALUES (1, ?)");
    st.bind(1, stored.dump());
    st.step();
    if (!st.ok()) return std::unexpected(st.error());
    return nullptr;
}

Outcome Database::startUpload(const Json& record) {
    auto fileId = record.find("fileId");
    if (fileId == record.end() || !fileId->is_string())
        return std::unexpected(std::string("an upload record needs a text \"fileId\""));
    const std::string id = fileId->get<std::string>();
    return inTransaction(db_, [&]() -> Outcome {
        Statement forget(db_, "DELETE FROM uploadParts WHERE fileId = ?");
        forget.bind(1, id);
        forget.step();
        if (!forget.ok()) return std::unexpected(forget.error());
        Statement put(db_, "INSERT OR REPLACE INTO uploads (fileId, record) VALUES (?, ?)");
        put.bind(1, id).bind(2, record.dump());
        put.step();
        if (!put.ok()) return std::unexpected(put.error());
        return nullptr;
    });
}

Outcome Database::putUploadPart(std::string_view fileId, std::int64_t partNumber, std::string_view etag) {
    Statement st(db_, "INSERT OR REPLACE INTO uploadParts (fileId, partNumber, etag) VALUES (?, ?, ?)");
    st.bind(1, fileId).bind(2, partNumber).bind(3, etag);
    st.step();
    if (!st.ok()) return std::unexpected(st.error());
    return nullptr;
}

Outcome Database::endUpload(std::string_view fileId) {
    return deleteByFileId(db_, {"DELETE FROM uploadParts WHERE fileId = ?", "DELETE FROM uploads WHERE fileId = ?"}, fileId);
}

Outcome Database::listUploads() {
    Statement st(db_, "SELECT fileId, record FROM uploads ORDER BY rowid");
    Json list = Json::array();
    while (st.step()) {
        auto record = parseRecord(st.text(1));
        if (!record) {
            warn(fmt::format("upload record {} skipped: {}", st.text(0), record.error()));
            continue;
        }
        Statement parts(db_, "SELECT partNumber, etag FROM uploadParts WHERE fileId = ? ORDER BY partNumber");
        parts.bind(1, st.text(0));
        Json done = Json::array();
        while (parts.step()) done.push_back(Json{{"partNumber", parts.integer(0)}, {"etag", parts.text(1)}});
        if (!parts.ok()) return std::unexpected(parts.error());
        (*record)["parts"] = std::move(done);
        list.push_back(std::move(*record));
    }
    if (!st.ok()) return std::unexpected(st.error());
    return list;
}

}  // namespace skiff::store
