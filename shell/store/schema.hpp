// Every table, index and trigger of the local database, and the steps that
// bring a file written by an earlier version up to what this one reads.
#pragma once

#include <expected>
#include <string>

struct sqlite3;

namespace skiff::store {

// The version in the file's user_version. Later additions are made where
// missing on every open instead, so that older programs still open the file.
inline constexpr int kSchemaVersion = 7;

// SQL functions the migrations call; added once per connection.
void addSchemaFunctions(sqlite3* db);

// Makes the tables of a new file, or brings an existing one up to date; a
// file of another schema version is refused and left as it is.
std::expected<void, std::string> prepareSchema(sqlite3* db);

// The file's user_version; -1 when it cannot be read.
int schemaVersion(sqlite3* db);

}  // namespace skiff::store
