// The upload history in the database: one record per file id, newest first
// in pages, writes that keep a newer record, sources kept apart from the
// records, several records written together, and a file that shrinks as
// history goes.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "store_database_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

// Follows history records through their life: written, replaced, paged, written in groups, deleted
// and cleared. Most checks write with putHistory or run and read back with historyPage, whose
// order makes a wrong timestamp visible as a wrong position. Raw SQL is used where the methods
// cannot show the stored state, such as leftover source rows or free pages in the file. The last
// test measures the file itself before and after rows are removed.
TEST_F(DatabaseTest, HistoryKeepsOneRecordPerFileIdTheLatest) {
    Database db = open();
    ASSERT_TRUE(db.putHistory(finished("a", 100, Json{{"error", {{"message", "first"}, {"code", "UPLOAD_ERROR"}}}})));
    ASSERT_TRUE(db.putHistory(finished("a", 105, "success")));
    EXPECT_EQ(*db.countHistory(), 1);
    EXPECT_EQ(*db.historyPage(0, 5), Json::array({finished("a", 105, "success")}));
    // The status column is stored beside the record and must follow the replacement, not keep the
    // earlier error.
    EXPECT_EQ(rawColumn("SELECT status FROM history"), std::vector<std::string>{"success"});
}

TEST_F(DatabaseTest, HistoryPagesAreNewestFirstWithTiesByFileIdDescending) {
    Database db = open();
    // Stored out of order on purpose.
    for (const auto& [id, ts] : std::vector<std::pair<std::string, int>>{
             {"b", 20}, {"a", 30}, {"d", 20}, {"c", 10}, {"e", 30}, {"f", 20}})
        ASSERT_TRUE(db.putHistory(finished(id, ts)));
    EXPECT_EQ(*db.countHistory(), 6);

    struct Case {
        int skip, take;
        std::vector<std::string> ids;
    };
    // The full order is e and a at 30, then f, d and b at 20, then c at 10. Skipping 2 and taking
    // 3 therefore gives exactly the ties at 20. A skip at or past the end, or a take of 0, gives
    // an empty page, not an error.
    for (const Case& c : std::vector<Case>{
             {0, 20, {"e", "a", "f", "d", "b", "c"}},
             {0, 2, {"e", "a"}},
             {2, 3, {"f", "d", "b"}},
             {5, 20, {"c"}},
             {6, 20, {}},
             {40, 20, {}},
             {0, 0, {}},
         })
        EXPECT_EQ(fileIds(*db.historyPage(c.skip, c.take)), c.ids) << "skip " << c.skip << " take " << c.take;
}

TEST_F(DatabaseTest, KeepNewerHistoryWritesLeaveARecordAtLeastAsRecent) {
    Database db = open();
    Json pageWrote = finished("same", 100);
    // This extra field tells the stored record from the one written later with the same timestamp.
    pageWrote["bucketId"] = 3;
    ASSERT_TRUE(db.putHistory(pageWrote));
    ASSERT_TRUE(db.putHistory(finished("older", 90, "cancelled")));
    ASSERT_TRUE(db.putHistory(finished("newer", 200)));
    struct Case {
        Json record;
        Json expected;
    };
    // An equal timestamp keeps the stored record: 100 against 100 leaves the one with the
    // bucketId. 95 replaces 90, 150 does not replace 200, and an id not stored yet is simply
    // added.
    for (const Case& c : std::vector<Case>{
             {finished("same", 100), pageWrote},
             {finished("older", 95), finished("older", 95)},
             {finished("newer", 150, "cancelled"), finished("newer", 200)},
             {finished("absent", 120), finished("absent", 120)},
         }) {
        // A write that gives way to a newer record still counts as success, so the outcome has to
        // be read from the page.
        ASSERT_TRUE(db.putHistory(c.record, Database::HistoryWrite::KeepNewer));
        const Json page = *db.historyPage(0, 10);
        const auto it = std::ranges::find_if(page, [&](const Json& r) { return r["fileId"] == c.record["fileId"]; });
        ASSERT_NE(it, page.end()) << c.record.dump();
        EXPECT_EQ(*it, c.expected);
    }
    // Three ids were there before and one was added; the rest changed in place or stayed.
    EXPECT_EQ(*db.countHistory(), 4);
}

TEST_F(DatabaseTest, SourcesAreKeptApartFromTheRecordsAndGoWithThem) {
    Database db = open();
    const Json source = {{"type", "text"}, {"source", {{"fileContent", "hello"}}}};
    ASSERT_TRUE(db.run("history.put", Json{{"record", keyed("t", "t.txt", 10, kFailed)}, {"source", source}}));
    ASSERT_TRUE(db.putHistory(keyed("f", "f.txt", 20)));
    EXPECT_EQ(*db.run("history.source", Json{{"fileId", "t"}}), source);
    // A record without a source reads as JSON null, which is not an error.
    EXPECT_EQ(*db.historySource("f"), nullptr);
    // Page reads never carry it.
    EXPECT_EQ(*db.historyPage(0, 5), Json::array({keyed("f", "f.txt", 20), keyed("t", "t.txt", 10, kFailed)}));
    // A later report of the same item without a source keeps it.
    ASSERT_TRUE(db.putHistory(keyed("t", "t.txt", 30)));
    // The record was replaced as a whole, from timestamp 10 to 30, yet its source stayed. A write
    // without a source therefore does not mean that the source should go.
    EXPECT_EQ(*db.historySource("t"), source);

    EXPECT_EQ(*db.run("history.delete", Json{{"fileId", "t"}}), nullptr);
    EXPECT_EQ(*db.historySource("t"), nullptr);
    EXPECT_EQ(fileIds(*db.historyPage(0, 5)), std::vector<std::string>{"f"});
    // Counted in the table itself, because a source row left without its record would not show up
    // in the page.
    EXPECT_EQ(rawColumn("SELECT count(*) FROM historySources"), std::vector<std::string>{"0"});
    // A source has to be an object, so plain text is refused, and reading one needs a fileId.
    EXPECT_FALSE(db.run("history.put", Json{{"record", keyed("x", "x", 1)}, {"source", "text"}}).has_value());
    EXPECT_FALSE(db.run("history.source", Json::object()).has_value());
}

TEST_F(DatabaseTest, SeveralRecordsAreWrittenTogetherOrNotAtAll) {
    Database db = open();
    const Json source = {{"type", "text"}, {"source", {{"fileContent", "hello"}}}};
    // Already stored under an id that the group also contains, so the group must replace one
    // record as well as add two.
    ASSERT_TRUE(db.putHistory(keyed("b", "old.txt", 5)));
    const Json entries = Json::array({
        Json{{"record", keyed("a", "a.txt", 10)}, {"source", source}},
        Json{{"record", keyed("b", "b.txt", 20, kFailed)}},
        Json{{"record", keyed("c", "c.txt", 30)}},
    });
    EXPECT_EQ(*db.run("history.putMany", Json{{"entries", entries}}), nullptr);
    EXPECT_EQ(*db.historyPage(0, 5),
              Json::array({keyed("c", "c.txt", 30), keyed("b", "b.txt", 20, kFailed), keyed("a", "a.txt", 10)}));
    EXPECT_EQ(*db.historySource("a"), source);
    // Only b was given a failed status; a and c took the default success.
    EXPECT_EQ(*db.countHistory(HistoryFilter{.tab = HistoryFilter::Tab::Failed}), 1);

    // A record without its fileId, last of three: the two before it are not written either.
    const Json refused = Json::array({
        Json{{"record", keyed("d", "d.txt", 40)}},
        Json{{"record", keyed("a", "a2.txt", 50)}},
        Json{{"record", {{"filename", "no id"}}}},
    });
    const Outcome out = db.run("history.putMany", Json{{"entries", refused}});
    ASSERT_FALSE(out.has_value());
    EXPECT_NE(out.error().find("\"fileId\""), std::string::npos) << out.error();
    // Had the group been written in part, d at 40 would be listed and a at 50 would have moved to
    // the front. Seeing c, b, a shows that both the insert and the replacement were undone.
    EXPECT_EQ(fileIds(*db.historyPage(0, 5)), (std::vector<std::string>{"c", "b", "a"}));
    // An empty group is a success that writes nothing.
    EXPECT_EQ(*db.run("history.putMany", Json{{"entries", Json::array()}}), nullptr);
}

TEST_F(DatabaseTest, RemovedHistoryShrinksTheFile) {
    Database db = open();
    // The filler is stored twice per row, in the record and in its source: 500 * 2 * 8000 is about
    // 8,000,000 bytes, well above the 6,000,000 asked for below.
    const std::string filler(8000, 'x');
    for (int i = 0; i < 500; ++i) {
        Json record = keyed("id-" + std::to_string(i), "k/" + std::to_string(i), i);
        record["extra"] = filler;
        ASSERT_TRUE(db.putHistory(record, Database::HistoryWrite::Replace, Json{{"source", {{"fileContent", filler}}}}));
    }
    ASSERT_TRUE(db.run("history.count", Json::object()));
    // A new QFileInfo for each call, since an existing one may return a cached size. It measures
    // the main file only, so pages still waiting in the log do not count.
    const auto fileSize = [&] { return QFileInfo(QString::fromStdString(path)).size(); };
    (void)db.run("history.delete", Json{{"fileId", "none"}});  // writes the log back
    const qint64 full = fileSize();
    ASSERT_GT(full, 6'000'000);

    for (int i = 0; i < 250; ++i) ASSERT_TRUE(db.deleteHistory("id-" + std::to_string(i)));
    // Half of the rows are gone, so about half the size should remain. The limit of 60 percent
    // leaves room for pages that are not completely full.
    const qint64 half = fileSize();
    EXPECT_LT(half, full * 6 / 10) << "one row at a time: " << full << " -> " << half;
    EXPECT_EQ(*db.countHistory(), 250);

    EXPECT_EQ(*db.run("history.clear", Json::object()), nullptr);
    EXPECT_EQ(*db.countHistory(), 0);
    EXPECT_LT(fileSize(), 200'000) << "cleared: " << full << " -> " << fileSize();
    // No unused pages remain inside the file: the space was given back, not just kept for later
    // rows.
    EXPECT_EQ(rawColumn("PRAGMA freelist_count"), std::vector<std::string>{"0"});
}

}  // namespace
