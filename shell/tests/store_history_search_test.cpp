// The history's tabs and its search by key, over a few rows and over so many
// that the database answers another way.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "store_database_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

// Checks that the tab and the search text narrow the history together, and that pages and counts
// agree on the result. The first test stores six rows through putHistory and walks a table of
// filters, then goes through run for the same answers and for bad arguments. The second loads 6000
// rows by raw SQL, so that some searches match very many rows and others just one, and then checks
// that replaced, deleted and cleared records can no longer be found.
TEST_F(DatabaseTest, HistoryTabsAndKeySearchPageThroughTheMatchesOnly) {
    Database db = open();
    // Ids and timestamps rise together, so newest first means 6 down to 1. Row 5 is still
    // uploading and so belongs to neither the completed nor the failed tab.
    for (const Json& record : {
             keyed("1", "photos/Äpfel.PNG", 10),
             keyed("2", "photos/apfel.png", 20, kFailed),
             keyed("3", "docs/100%_done.txt", 30, "cancelled"),
             keyed("4", "docs/STRASSE.md", 40),
             keyed("5", "a.b", 50, Json{{"uploading", {{"progress", 0.5}}}}),
             keyed("6", "notes/ab.txt", 60, kFailed),
         })
        ASSERT_TRUE(db.putHistory(record));

    using Tab = HistoryFilter::Tab;
    struct Case {
        HistoryFilter filter;
        std::vector<std::string> ids;  // newest first
    };
    // For "PFEL", rows 2 and 1 match because both keys contain "pfel" once folded. For "a", row 3
    // drops out because its key has no such letter, and row 1 because it has only "Ä".
    for (const Case& c : std::vector<Case>{
             {{Tab::All, ""}, {"6", "5", "4", "3", "2", "1"}},
             {{Tab::Completed, ""}, {"4", "1"}},
             {{Tab::Failed, ""}, {"6", "3", "2"}},  // failed and cancelled
             {{Tab::All, "äpfel"}, {"1"}},          // Unicode case folding
             {{Tab::All, "PFEL"}, {"2", "1"}},
             {{Tab::Failed, "pfel"}, {"2"}},
             {{Tab::All, "sTRASSE."}, {"4"}},
             {{Tab::All, "a"}, {"6", "5", "4", "2"}},  // one character: a substring as well; "ä" is not "a"
             {{Tab::All, "ab"}, {"6"}},
             {{Tab::All, "%"}, {"3"}},              // LIKE's wildcards are plain characters
             {{Tab::All, "_"}, {"3"}},
             {{Tab::All, "."}, {"6", "5", "4", "3", "2", "1"}},
             {{Tab::All, "' OR 1=1 --"}, {}},
             {{Tab::Completed, "zzz"}, {}},
         }) {
        const std::string label = "tab " + std::to_string(static_cast<int>(c.filter.tab)) + " query " + c.filter.query;
        EXPECT_EQ(fileIds(*db.historyPage(0, 20, c.filter)), c.ids) << label;
        // The page size of 20 exceeds the six rows, so a page holds every match and its length
        // must equal the count.
        EXPECT_EQ(*db.countHistory(c.filter), static_cast<std::int64_t>(c.ids.size())) << label;
    }
    // Pages of a search, through the operations the pages call.
    EXPECT_EQ(fileIds(*db.run("history.page", Json{{"skip", 1}, {"take", 2}, {"tab", "all"}, {"query", "A"}})),
              (std::vector<std::string>{"5", "4"}));
    // The failed tab holds 6, 3 and 2, and of these the keys of 6 and 2 contain an "a".
    EXPECT_EQ(*db.run("history.count", Json{{"tab", "failed"}, {"query", "A"}}), 2);
    // A finished record replaced by a later report moves between the tabs.
    ASSERT_TRUE(db.putHistory(keyed("2", "photos/apfel.png", 70)));
    // The new timestamp of 70 also puts row 2 ahead of row 4 at 40 and row 1 at 10.
    EXPECT_EQ(fileIds(*db.historyPage(0, 20, {Tab::Completed, ""})), (std::vector<std::string>{"2", "4", "1"}));

    for (const auto& [args, mentions] : std::vector<std::pair<Json, std::string>>{
             {Json{{"skip", 0}, {"take", 2}, {"tab", "running"}}, "\"tab\""},
             {Json{{"skip", 0}, {"take", 2}, {"query", 5}}, "\"query\""},
         }) {
        const Outcome out = db.run("history.page", args);
        ASSERT_FALSE(out.has_value()) << args.dump();
        EXPECT_NE(out.error().find(mentions), std::string::npos) << out.error();
    }
}

TEST_F(DatabaseTest, KeySearchFindsTheSameRowsWhetherFewOrManyMatch) {
    Database db = open();
    // Enough rows for both ways of answering: more than 5,000 share "bulk/".
    std::string insert = "BEGIN;";
    for (int i = 0; i < 6000; ++i) {
        const std::string n = std::to_string(i);
        // Every third row fails: 0, 3, up to 5997, which makes 2000 failed and 4000 completed.
        const std::string outcome = i % 3 == 0 ? "failed" : "completed";
        // Raw SQL bypasses putHistory, so the folded key and the outcome are filled in by hand.
        // The status says success even for failed rows, so the failed tab can find them only by
        // the outcome column.
        insert += "INSERT INTO history (fileId, timestamp, status, record, keyFolded, outcome) VALUES ('b" + n + "', " + n +
                  ", 'success', '" + keyed("b" + n, "Bulk/" + n + ".bin", i).dump() + "', 'bulk/" + n + ".bin', '" +
                  outcome + "');";
    }
    // A single transaction spares SQLite a commit for each of the 6000 rows.
    rawExec(insert + "COMMIT;");
    ASSERT_TRUE(db.putHistory(keyed("q", "say \"hi\".txt", 7000)));

    using Tab = HistoryFilter::Tab;
    struct Case {
        HistoryFilter filter;
        std::int64_t count;
        std::vector<std::string> first;
    };
    // The 111 matches of "k/59" are 1 + 10 + 100. Of these, 36 are multiples of three: 591, 594
    // and 597, plus the 33 from 5901 to 5997. The slash in "/4.bin" keeps out keys such as
    // "bulk/14.bin". The quotes in the last two searches are plain characters, not query syntax.
    for (const Case& c : std::vector<Case>{
             {{Tab::All, "BULK/"}, 6000, {"b5999", "b5998"}},
             {{Tab::Failed, "bulk/"}, 2000, {"b5997", "b5994"}},
             {{Tab::Completed, "bulk/"}, 4000, {"b5999", "b5998"}},
             {{Tab::All, "k/59"}, 111, {"b5999", "b5998"}},  // 59, 590-599, 5900-5999
             {{Tab::Failed, "k/59"}, 36, {"b5997", "b5994"}},
             {{Tab::All, "/4.bin"}, 1, {"b4"}},
             {{Tab::All, "\"hi\""}, 1, {"q"}},
             {{Tab::All, "\" OR bulk"}, 0, {}},
         }) {
        const std::string label = "tab " + std::to_string(static_cast<int>(c.filter.tab)) + " query " + c.filter.query;
        EXPECT_EQ(*db.countHistory(c.filter), c.count) << label;
        // Two rows are enough to check the order, while the count above covers the full number of
        // matches.
        auto ids = fileIds(*db.historyPage(0, 2, c.filter));
        EXPECT_EQ(ids, c.first) << label;
    }
    // Replaced and removed records leave the key index with them.
    ASSERT_TRUE(db.putHistory(keyed("b5999", "renamed.bin", 5999)));
    // This key had exactly one match, the row just renamed, so a hit here would be a stale index
    // entry.
    EXPECT_EQ(*db.countHistory({Tab::All, "bulk/5999"}), 0);
    EXPECT_EQ(*db.countHistory({Tab::All, "renamed"}), 1);
    ASSERT_TRUE(db.deleteHistory("b5999"));
    EXPECT_EQ(*db.countHistory({Tab::All, "renamed"}), 0);
    ASSERT_TRUE(db.clearHistory());
    EXPECT_EQ(*db.countHistory({Tab::All, "bulk/"}), 0);
}

}  // namespace
