/*
 * Runs SQL for the tables and turns SQLite's result codes into values or error texts.
 */
#include "store/sql.hpp"

namespace skiff::store {

std::expected<void, std::string> exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return {};
    // The text is copied before the message, which SQLite allocated, is freed.
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return std::unexpected(text);
}

Outcome firstRecord(Statement& st) {
    if (st.step()) {
        auto record = parseRecord(st.text(0));
        if (!record) return std::unexpected(record.error());
        return *record;
    }
    // step also returns false on an error, so ok() separates a failed read from an empty result,
    // which answers null.
    if (!st.ok()) return std::unexpected(st.error());
    return nullptr;
}

Outcome change(Statement& st) {
    st.step();
    if (!st.ok()) return std::unexpected(st.error());
    return nullptr;
}

Outcome deleteByFileId(sqlite3* db, std::initializer_list<const char*> statements, std::string_view fileId) {
    return inTransaction(db, [&]() -> Outcome {
        for (const char* sql : statements) {
            Statement st(db, sql);
            st.bind(1, fileId);
            // Returning the error makes inTransaction roll back the deletes already done for this
            // fileId.
            if (auto done = change(st); !done) return done;
        }
        return nullptr;
    });
}

}  // namespace skiff::store
