#include "store/database.hpp"

#include <sqlite3.h>

#include <fmt/format.h>

#include <utility>

#include "store/schema.hpp"
#include "store/sql.hpp"

namespace skiff::store {

std::expected<Database, std::string> Database::open(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK)
        return std::unexpected(fmt::format("cannot open {}: {}", path, raw ? sqlite3_errmsg(raw) : "out of memory"));
    sqlite3_busy_timeout(raw, 5000);
    addSchemaFunctions(raw);

    // Set before the first table is made; older files are converted by prepareSchema.
    if (auto set = exec(raw, "PRAGMA auto_vacuum=INCREMENTAL"); !set)
        return std::unexpected(fmt::format("cannot open {}: {}", path, set.error()));
    // Another instance may hold the file; the busy timeout covers short waits.
    // recursive_triggers: a record replaced by INSERT OR REPLACE leaves the key index too.
    for (const char* pragma : {"PRAGMA recursive_triggers=ON", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA secure_delete=ON"}) {
        if (auto done = exec(raw, pragma); !done)
            return std::unexpected(fmt::format("cannot open {}: {}", path, done.error()));
    }
    if (auto prepared = prepareSchema(raw); !prepared)
        return std::unexpected(fmt::format("cannot open {}: {}", path, prepared.error()));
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

int Database::schemaVersion() { return store::schemaVersion(db_); }

}  // namespace skiff::store
