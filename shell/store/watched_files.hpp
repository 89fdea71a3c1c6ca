// The files of watched folders that Skiff has seen: each folder's files as
// they were when watching began (left alone), and every file uploaded from it
// since, by path with the size and modification time it had. A file whose
// size or time no longer matches is new work; a remembered one never goes twice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/record.hpp"

struct sqlite3;

namespace skiff::store {

struct WatchedFile {
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // milliseconds since the epoch
};

class WatchedFiles {
public:
    explicit WatchedFiles(sqlite3* db) : db_(db) {}

    // Whether watching of this folder has begun (and its first files are known).
    std::expected<bool, std::string> begun(std::string_view folder);
    // Watching begins (again): the folder's earlier memory is replaced by these files.
    Outcome begin(std::string_view folder, const std::vector<WatchedFile>& present);  // null
    Outcome remember(std::string_view folder, const WatchedFile& file);                // null
    std::expected<std::vector<WatchedFile>, std::string> list(std::string_view folder);

private:
    sqlite3* db_;
};

}  // namespace skiff::store
