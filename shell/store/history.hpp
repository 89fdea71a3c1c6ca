// The history of finished items: one record per fileId, kept as the pages
// hand it over, with its status kind, outcome tab and folded key beside it
// for reading pages (see history_search.hpp), and apart from it the source an
// item was sent from, for sending it again.
#pragma once

#include <string_view>

#include "store/record.hpp"

struct sqlite3;

namespace skiff::store {

// KeepNewer leaves a record of the same fileId that is at least as recent.
enum class HistoryWrite { Replace, KeepNewer };

class History {
public:
    explicit History(sqlite3* db) : db_(db) {}

    // A source (what the item was sent from) is kept beside the record, apart
    // from it; null keeps any source already there.
    Outcome put(const Json& record, HistoryWrite mode, const Json& source);  // null
    // Several records ({record, source?} each) in one transaction: a burst of
    // ended items costs one commit, not one each. One that cannot be written
    // leaves them all unwritten.
    Outcome putMany(const Json& entries);  // null
    Outcome source(std::string_view fileId);  // the kept source, or null
    // Removing history also gives the freed pages back: the file shrinks.
    Outcome remove(std::string_view fileId);  // null
    Outcome clear();                          // null

private:
    Outcome write(const Json& record, HistoryWrite mode, const Json& source);
    Outcome releaseFreePages();

    sqlite3* db_;
};

}  // namespace skiff::store
