// SQLite as the store's tables use it: a prepared statement that finalizes
// itself, plain statements, write transactions, records read from a column.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "store/record.hpp"

namespace skiff::store {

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

// Runs statements without arguments; the error text when one fails.
std::expected<void, std::string> exec(sqlite3* db, const char* sql);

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

// The record in the first column of the statement's first row, or null.
Outcome firstRecord(Statement& st);

// The records of the statement's (id, record) rows, each as `shape` makes it
// (an Outcome). A damaged record is skipped with a note that names `what` and its id.
template <typename Shape>
Outcome recordList(Statement& st, std::string_view what, Shape&& shape) {
    Json list = Json::array();
    while (st.step()) {
        auto record = parseRecord(st.text(1));
        if (!record) {
            warn(std::string(what) + " " + st.text(0) + " skipped: " + record.error());
            continue;
        }
        Outcome shaped = shape(std::move(*record));
        if (!shaped) return shaped;
        list.push_back(std::move(*shaped));
    }
    if (!st.ok()) return std::unexpected(st.error());
    return list;
}

// Runs a statement that changes rows and reads none; null when it worked.
Outcome change(Statement& st);

// Runs each DELETE for one fileId, all in one transaction.
Outcome deleteByFileId(sqlite3* db, std::initializer_list<const char*> statements, std::string_view fileId);

}  // namespace skiff::store
