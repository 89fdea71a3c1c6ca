#include "store/history_search.hpp"

#include <QString>

#include "store/sql.hpp"

namespace skiff::store {
namespace {

// Up to this many matches a search reads the matching rows from the key
// index and sorts them; with more, walking the time index and testing each key
// finds a page sooner.
constexpr std::int64_t kFewMatches = 5000;

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The query as one FTS5 phrase: within double quotes every character is
// plain text, a double quote written twice.
std::string trigramPhrase(std::string_view folded) {
    std::string phrase = "\"";
    for (const char c : folded) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    return phrase + "\"";
}

// The conditions, from fixed texts only: the query itself is always bound as ?1.
std::string historyWhere(const HistoryFilter& filter, bool byKeyIndex) {
    std::string where = byKeyIndex ? "WHERE rowid IN (SELECT rowid FROM historyKeys WHERE historyKeys MATCH ?1)"
                                   : "WHERE (?1 = '' OR instr(keyFolded, ?1) > 0)";
    if (filter.tab == HistoryFilter::Tab::Completed) where += " AND outcome = 'completed'";
    if (filter.tab == HistoryFilter::Tab::Failed) where += " AND outcome = 'failed'";
    return where;
}

}  // namespace

std::string foldKey(std::string_view key) {
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())).toCaseFolded().toStdString();
}

HistorySearch::Plan HistorySearch::plan(const HistoryFilter& filter, bool counting) {
    Plan plan{foldKey(filter.query), false, std::nullopt};
    if (characterCount(plan.bound) < 3) return plan;
    // Trigrams find the rows that hold the query; a query of fewer than three
    // characters has none and is tested against every key instead.
    const std::string phrase = trigramPhrase(plan.bound);
    Statement few(db_, "SELECT count(*) FROM (SELECT 1 FROM historyKeys WHERE historyKeys MATCH ?1 LIMIT ?2)");
    few.bind(1, phrase).bind(2, kFewMatches + 1);
    if (!few.step()) return plan;  // the walk below answers, or says what is wrong
    const std::int64_t found = few.integer(0);
    if (found <= kFewMatches) {
        plan.bound = phrase;
        plan.byKeyIndex = true;
        if (filter.tab == HistoryFilter::Tab::All) plan.matches = found;
    } else if (counting && filter.tab == HistoryFilter::Tab::All) {
        Statement all(db_, "SELECT count(*) FROM historyKeys WHERE historyKeys MATCH ?1");
        all.bind(1, phrase);
        if (all.step()) plan.matches = all.integer(0);
    }
    return plan;
}

Outcome HistorySearch::count(const HistoryFilter& filter) {
    const Plan found = plan(filter, true);
    if (found.matches) return *found.matches;
    Statement st(db_, "SELECT count(*) FROM history " + historyWhere(filter, found.byKeyIndex));
    st.bind(1, found.bound);
    if (st.step()) return st.integer(0);
    return std::unexpected(st.error());
}

Outcome HistorySearch::page(std::int64_t skip, std::int64_t take, const HistoryFilter& filter) {
    const Plan found = plan(filter, false);
    // The page's rows are found in an index that holds everything the
    // conditions need; only those rows' records are then read.
    Statement st(db_, "SELECT fileId, record FROM history WHERE rowid IN (SELECT rowid FROM history " +
                          historyWhere(filter, found.byKeyIndex) +
                          " ORDER BY timestamp DESC, fileId DESC LIMIT ?2 OFFSET ?3) "
                          "ORDER BY timestamp DESC, fileId DESC");
    st.bind(1, found.bound).bind(2, take).bind(3, skip);
    return recordList(st, "history record", [](Json record) -> Outcome { return record; });
}

}  // namespace skiff::store
