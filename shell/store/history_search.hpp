// Reading the history a page at a time: newest first, narrowed to a tab's
// outcome and to the keys that hold a query. A query of three characters or
// more is looked up in the trigram index of the folded keys; a shorter one is
// tested against every key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/record.hpp"

struct sqlite3;

namespace skiff::store {

// Which finished items a history read is for: a tab's outcome, and a key
// search (case-insensitive substring; empty: every key).
struct HistoryFilter {
    enum class Tab { All, Completed, Failed } tab = Tab::All;
    std::string query;
};

// Unicode case folding (one character to one), so that "Ä" finds "ä" as "A" finds "a".
std::string foldKey(std::string_view key);

class HistorySearch {
public:
    explicit HistorySearch(sqlite3* db) : db_(db) {}

    Outcome count(const HistoryFilter& filter);  // a number
    // Newest timestamp first (ties: fileId descending).
    Outcome page(std::int64_t skip, std::int64_t take, const HistoryFilter& filter);

private:
    // How a read finds its rows: the value bound for the query (the folded
    // key, or a trigram phrase), whether the key index answers, and the
    // number of matches when that is already known (or, counting, cheaply had).
    struct Plan {
        std::string bound;
        bool byKeyIndex;
        std::optional<std::int64_t> matches;
    };
    Plan plan(const HistoryFilter& filter, bool counting);

    sqlite3* db_;
};

}  // namespace skiff::store
