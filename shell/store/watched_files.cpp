/*
 * Keeps the files seen in each watched folder in one table and the folders whose watching has
 * begun in another. The second is needed because a folder that was empty at the start leaves no
 * file rows, yet has begun. begin() rewrites both, and remember() then adds or updates one file at
 * a time. Sizes and times are only stored and returned here; comparing them with the disk is left
 * to the caller.
 */
#include "store/watched_files.hpp"

#include "store/sql.hpp"

namespace skiff::store {
namespace {

Outcome put(sqlite3* db, std::string_view folder, const WatchedFile& file) {
    Statement st(db, "INSERT OR REPLACE INTO watchedFiles (folder, path, size, modified) VALUES (?, ?, ?, ?)");
    st.bind(1, folder).bind(2, std::string_view(file.path)).bind(3, file.size).bind(4, file.modified);
    return change(st);
}

}  // namespace

std::expected<bool, std::string> WatchedFiles::begun(std::string_view folder) {
    Statement st(db_, "SELECT 1 FROM watchedFolders WHERE folder = ?");
    st.bind(1, folder);
    const bool found = st.step();
    // No row and a failed query both make step() false, so the error is ruled out before false is
    // taken to mean "not begun".
    if (!st.ok()) return std::unexpected(st.error());
    return found;
}

Outcome WatchedFiles::begin(std::string_view folder, const std::vector<WatchedFile>& present) {
    // One transaction, because a folder marked as begun without its files would make those already
    // present look like new work.
    return inTransaction(db_, [&]() -> Outcome {
        Statement forget(db_, "DELETE FROM watchedFiles WHERE folder = ?");
        forget.bind(1, folder);
        if (auto done = change(forget); !done) return done;
        // REPLACE lets a folder that is already marked begin again.
        Statement mark(db_, "INSERT OR REPLACE INTO watchedFolders (folder) VALUES (?)");
        mark.bind(1, folder);
        if (auto done = change(mark); !done) return done;
        for (const WatchedFile& file : present)
            if (auto done = put(db_, folder, file); !done) return done;
        return nullptr;
    });
}

Outcome WatchedFiles::remember(std::string_view folder, const WatchedFile& file) { return put(db_, folder, file); }

std::expected<std::vector<WatchedFile>, std::string> WatchedFiles::list(std::string_view folder) {
    // The query sets no order, so callers must not rely on one. An unknown folder gives an empty
    // list, as does a begun one without files; begun() tells them apart.
    Statement st(db_, "SELECT path, size, modified FROM watchedFiles WHERE folder = ?");
    st.bind(1, folder);
    std::vector<WatchedFile> files;
    while (st.step()) files.push_back({st.text(0), st.integer(1), st.integer(2)});
    if (!st.ok()) return std::unexpected(st.error());
    return files;
}

}  // namespace skiff::store
