/*
 * Writes and deletes finished-item records and, in a second table, the source each one was sent
 * from. put and putMany both go through write inside a transaction, so a record and its source are
 * committed together. Each write also derives the status, keyFolded and outcome columns from the
 * record, which lets HistorySearch filter without opening the stored JSON. Deletions commit first,
 * and only then are the freed pages handed back to the file system.
 */
#include "store/history.hpp"

#include <optional>
#include <string>

#include "store/history_search.hpp"
#include "store/sql.hpp"

namespace skiff::store {
namespace {

// The status column holds what kind of end an item had: the status string
// itself, or the one member name of an object status ("error").
std::optional<std::string> statusKind(const Json& status) {
    // {"error": "timeout"} gives "error". An object with no members or several, a number or null
    // gives nothing, and the column is left NULL.
    if (status.is_string()) return status.get<std::string>();
    if (status.is_object() && status.size() == 1) return status.begin().key();
    return std::nullopt;
}

// A kind outside these three, or none, leaves outcome NULL: the record shows in the All tab but in
// neither Completed nor Failed, whose conditions compare outcome by equality.
std::optional<std::string> outcomeOf(const std::optional<std::string>& kind) {
    if (kind == "success") return "completed";
    if (kind == "error" || kind == "cancelled") return "failed";
    return std::nullopt;
}

std::string keyOf(const Json& record) {
    const auto it = record.find("filename");
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Runs up to two statements, so callers must hold a transaction, as put and putMany do.
Outcome History::write(const Json& record, HistoryWrite mode, const Json& source) {
    auto fileId = record.find("fileId");
    if (fileId == record.end() || !fileId->is_string())
        return std::unexpected(std::string("history.put: the record needs a text \"fileId\""));
    const std::string id = fileId->get<std::string>();
    // KeepNewer updates an existing row only when its timestamp is NULL or smaller: with 200
    // stored, 150 and 200 change nothing and 201 replaces it. An incoming NULL timestamp never
    // displaces a stored number, since comparing with NULL is not true.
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
    // Integers are bound as integers, so large timestamps keep every digit. A missing or
    // non-numeric one becomes NULL, which SQLite sorts last in the newest-first order of a history
    // page.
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
    if (auto written = change(st); !written || source.is_null()) return written;
    Statement keep(db_, "INSERT OR REPLACE INTO historySources (fileId, source) VALUES (?, ?)");
    keep.bind(1, id).bind(2, source.dump());
    return change(keep);
}

Outcome History::put(const Json& record, HistoryWrite mode, const Json& source) {
    return inTransaction(db_, [&] { return write(record, mode, source); });
}

Outcome History::putMany(const Json& entries) {
    return inTransaction(db_, [&]() -> Outcome {
        for (const Json& entry : entries) {
            // end() stands for a non-object entry too, so one test below covers both that and a
            // missing record.
            const auto record = entry.is_object() ? entry.find("record") : entry.end();
            if (record == entry.end() || !record->is_object())
                return std::unexpected(std::string("history.putMany: each entry needs an object \"record\""));
            const Json source = entry.value("source", Json());
            if (!source.is_null() && !source.is_object())
                return std::unexpected(std::string("history.putMany: \"source\" must be an object"));
            // Entries are written in order with Replace, so of two with the same fileId the later
            // one stays.
            if (auto written = write(*record, HistoryWrite::Replace, source); !written) return written;
        }
        return nullptr;
    });
}

Outcome History::source(std::string_view fileId) {
    Statement st(db_, "SELECT source FROM historySources WHERE fileId = ?");
    st.bind(1, fileId);
    return firstRecord(st);
}

Outcome History::remove(std::string_view fileId) {
    auto deleted = deleteByFileId(db_, {"DELETE FROM historySources WHERE fileId = ?", "DELETE FROM history WHERE fileId = ?"}, fileId);
    if (!deleted) return deleted;
    return releaseFreePages();
}

Outcome History::clear() {
    auto cleared = inTransaction(db_, [&]() -> Outcome {
        for (const char* sql : {"DELETE FROM historySources", "DELETE FROM history"})
            if (auto done = exec(db_, sql); !done) return std::unexpected(done.error());
        return nullptr;
    });
    // The checkpoint cannot run inside an open write transaction, so this waits for the commit. An
    // error from here on means the file may not have shrunk; the rows are already gone.
    if (!cleared) return cleared;
    return releaseFreePages();
}

Outcome History::releaseFreePages() {
    // This frees pages only because Database::open sets auto_vacuum to INCREMENTAL. It goes before
    // the checkpoint because its own page changes land in the log first.
    if (auto vacuumed = exec(db_, "PRAGMA incremental_vacuum"); !vacuumed) return std::unexpected(vacuumed.error());
    // In WAL mode the file itself shrinks when the log is written back.
    if (auto written = exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)"); !written) return std::unexpected(written.error());
    return nullptr;
}

}  // namespace skiff::store
