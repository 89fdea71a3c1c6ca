// Settings: the pages' one settings record (record 1 of appSettings), and the
// small values the store keeps about itself in meta (where the master key lives).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "store/record.hpp"

struct sqlite3;

namespace skiff::store {

class Settings {
public:
    explicit Settings(sqlite3* db) : db_(db) {}

    Outcome get();                    // record 1, or null
    Outcome put(const Json& record);  // null

private:
    sqlite3* db_;
};

class StoreMeta {
public:
    explicit StoreMeta(sqlite3* db) : db_(db) {}

    std::optional<std::string> get(std::string_view name);
    std::expected<void, std::string> set(std::string_view name, std::string_view value);

private:
    sqlite3* db_;
};

}  // namespace skiff::store
