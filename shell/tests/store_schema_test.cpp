// The database file's schema: the one this version makes, files of earlier
// versions migrated in place when opened, and a file of this version loaded
// unchanged.
#include <gtest/gtest.h>

#include <QDir>

#include <string>
#include <tuple>
#include <vector>

#include "store_database_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

// The tables, indexes and triggers of a file this version makes, as
// sqlite_master holds them, in the order they are made.
constexpr const char* kThisVersionsSchema = R"sql(
CREATE TABLE buckets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    bucketName TEXT,
    record TEXT NOT NULL
);
CREATE INDEX buckets_bucketName ON buckets (bucketName);
CREATE TABLE history (
    fileId TEXT PRIMARY KEY NOT NULL,
    timestamp NUMERIC,
    status TEXT,
    record TEXT NOT NULL
, keyFolded TEXT, outcome TEXT);
CREATE INDEX history_timestamp ON history (timestamp, fileId);
CREATE INDEX history_status ON history (status);
CREATE TABLE appSettings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    record TEXT NOT NULL
);
CREATE TABLE meta (
    name TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
CREATE TABLE uploads (
    fileId TEXT PRIMARY KEY NOT NULL,
    record TEXT NOT NULL
);
CREATE TABLE uploadParts (
    fileId TEXT NOT NULL,
    partNumber INTEGER NOT NULL,
    etag TEXT NOT NULL,
    PRIMARY KEY (fileId, partNumber)
);
CREATE VIRTUAL TABLE historyKeys USING fts5(keyFolded, content='', tokenize='trigram');
CREATE INDEX history_search ON history (timestamp, fileId, keyFolded);
CREATE INDEX history_outcome ON history (outcome, timestamp, fileId, keyFolded);
CREATE TABLE historySources (
    fileId TEXT PRIMARY KEY NOT NULL,
    source TEXT NOT NULL
);
CREATE TRIGGER history_keys_insert AFTER INSERT ON history WHEN new.keyFolded IS NOT NULL BEGIN
    INSERT INTO historyKeys (rowid, keyFolded) VALUES (new.rowid, new.keyFolded);
END;
CREATE TRIGGER history_keys_delete AFTER DELETE ON history WHEN old.keyFolded IS NOT NULL BEGIN
    INSERT INTO historyKeys (historyKeys, rowid, keyFolded) VALUES ('delete', old.rowid, old.keyFolded);
END;
CREATE TRIGGER history_keys_update AFTER UPDATE OF keyFolded ON history BEGIN
    INSERT INTO historyKeys (historyKeys, rowid, keyFolded)
        SELECT 'delete', old.rowid, old.keyFolded WHERE old.keyFolded IS NOT NULL;
    INSERT INTO historyKeys (rowid, keyFolded) SELECT new.rowid, new.keyFolded WHERE new.keyFolded IS NOT NULL;
END;
CREATE TABLE watchedFolders (
    folder TEXT PRIMARY KEY NOT NULL
);
CREATE TABLE watchedFiles (
    folder TEXT NOT NULL,
    path TEXT NOT NULL,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    PRIMARY KEY (folder, path)
);
)sql";

// Turns text into an SQL string literal by doubling each single quote, so that it's becomes
// 'it''s'. The JSON records below go into their INSERT statements through this, since a lone quote
// in one would end the literal early.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// The database is opened and closed in its own block, and the checks then read what is left in the
// file. The second half stamps the same file with another version number and opens it again.
TEST_F(DatabaseTest, SchemaVersionSevenWithItsTablesAndIndexes) {
    { Database db = open(); }
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"7"});
    EXPECT_EQ(rawColumn("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                        "('buckets', 'history', 'appSettings') ORDER BY name"),
              (std::vector<std::string>{"appSettings", "buckets", "history"}));
    // SQLite makes an index of its own for a TEXT primary key and stores no SQL text for it, so
    // the sql IS NOT NULL condition leaves just the indexes the schema names.
    EXPECT_EQ(rawColumn("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
              (std::vector<std::string>{"buckets_bucketName", "history_outcome", "history_search", "history_status",
                                        "history_timestamp"}));
    // SQLite reports 2 for incremental vacuum, 1 for full and 0 for none.
    EXPECT_EQ(rawColumn("PRAGMA auto_vacuum"), std::vector<std::string>{"2"});
    EXPECT_EQ(rawColumn("PRAGMA journal_mode"), std::vector<std::string>{"wal"});

    // A file from another schema is refused, not rewritten.
    rawExec("PRAGMA user_version = 9");
    // Database::open is called directly here because the test needs the error it returns.
    auto other = Database::open(path);
    ASSERT_FALSE(other.has_value());
    EXPECT_NE(other.error().find("schema version 9"), std::string::npos) << other.error();
    // The number set by hand is still there, so the refused open did not stamp the file with its
    // own version.
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"9"});
}

// Both the old and the new form of this file carry version 7, so the version number alone cannot
// tell that the upload tables are absent. Opening has to add them without touching the rows
// already there.
TEST_F(DatabaseTest, ADatabaseWrittenBeforeTheUploadTablesLoadsAndGainsThem) {
    {
        Database db = open();
        ASSERT_TRUE(db.putHistory(finished("older", 10)));
    }
    // The file as the program wrote it before uploads were journalled.
    rawExec("DROP TABLE uploads; DROP TABLE uploadParts;");

    // This open finds a file with history but no upload tables. The checks after it cover the
    // number staying 7, the old row surviving, and the new tables being empty and then writable.
    Database db = open();
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"7"});
    EXPECT_EQ(*db.historyPage(0, 5), Json::array({finished("older", 10)}));
    EXPECT_EQ(*db.listUploads(), Json::array());
    ASSERT_TRUE(db.startUpload(uploadRecord("new", "u")));
    EXPECT_EQ(db.listUploads()->size(), 1u);
}

// Builds an old file by hand, opens it twice and checks what each open fills in. The first open
// must add the missing columns and fill them for existing rows, and the second must catch a row
// added in between without them.
TEST_F(DatabaseTest, ADatabaseOfAnEarlierVersionIsMigratedInPlaceWhenOpened) {
    // The file as earlier versions made it: schema 7 without the search and
    // outcome columns, without incremental vacuum, records written as they were.
    rawExec(R"sql(
CREATE TABLE buckets (id INTEGER PRIMARY KEY AUTOINCREMENT, bucketName TEXT, record TEXT NOT NULL);
CREATE INDEX buckets_bucketName ON buckets (bucketName);
CREATE TABLE history (fileId TEXT PRIMARY KEY NOT NULL, timestamp NUMERIC, status TEXT, record TEXT NOT NULL);
CREATE INDEX history_timestamp ON history (timestamp, fileId);
CREATE INDEX history_status ON history (status);
CREATE TABLE appSettings (id INTEGER PRIMARY KEY AUTOINCREMENT, record TEXT NOT NULL);
CREATE TABLE meta (name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);
PRAGMA user_version = 7;
)sql");
    // The keys mix upper and lower case so that the searches below succeed only if case is folded,
    // and the three statuses cover each outcome the tabs have to sort.
    const Json old[] = {keyed("a", "Old/Photo.JPG", 10), keyed("b", "old/notes.txt", 20, kFailed),
                        keyed("c", "other.bin", 30, "cancelled")};
    const char* kinds[] = {"success", "error", "cancelled"};
    // The INSERT names no columns, which works because the old history table has exactly these
    // four. The JSON goes between the quotes as it is, so a key with a single quote in it would
    // break the statement.
    for (int i = 0; i < 3; ++i)
        rawExec("INSERT INTO history VALUES ('" + old[i]["fileId"].get<std::string>() + "', " +
                std::to_string(old[i]["timestamp"].get<int>()) + ", '" + kinds[i] + "', '" + old[i].dump() + "')");
    // A row whose record cannot be parsed must not stop the migration. Its status is success, yet
    // the Completed page below holds only row a.
    rawExec("INSERT INTO history VALUES ('damaged', 5, 'success', '{not json')");
    // Makes sure the file starts without auto-vacuum, so that the 2 read after the open shows a
    // real change. SQLite needs a full VACUUM to switch this on once tables exist.
    ASSERT_EQ(rawColumn("PRAGMA auto_vacuum"), std::vector<std::string>{"0"});

    {
        Database db = open();
        // The search text is upper case while the keys start with Old/ and old/, and both match.
        // Pages run from newest to oldest, so the row of time 20 comes before the one of time 10.
        EXPECT_EQ(*db.historyPage(0, 5, {HistoryFilter::Tab::All, "OLD/"}), Json::array({old[1], old[0]}));
        // The Failed tab takes cancelled rows as well as errors, hence c at time 30 and then b at
        // time 20.
        EXPECT_EQ(fileIds(*db.historyPage(0, 5, {HistoryFilter::Tab::Failed, ""})), (std::vector<std::string>{"c", "b"}));
        EXPECT_EQ(fileIds(*db.historyPage(0, 5, {HistoryFilter::Tab::Completed, ""})), std::vector<std::string>{"a"});
    }
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"7"});
    EXPECT_EQ(rawColumn("PRAGMA auto_vacuum"), std::vector<std::string>{"2"});
    // A row an earlier version writes after that is filled in at the next open.
    rawExec("INSERT INTO history (fileId, timestamp, status, record) VALUES ('d', 40, 'success', '" +
            keyed("d", "later/OLD.txt", 40).dump() + "')");
    // Row d was inserted with no keyFolded, so the insert trigger passed it over and the search
    // could not know it. After this open the text old finds d and a; b also has old in its key but
    // failed, and c does not match.
    Database db = open();
    EXPECT_EQ(fileIds(*db.historyPage(0, 5, {HistoryFilter::Tab::Completed, "old"})), (std::vector<std::string>{"d", "a"}));
}

TEST_F(DatabaseTest, ADatabaseOfThisVersionLoadsUnchanged) {
    // Gives one line of text for each object in sqlite_master. The ifnull is needed because
    // joining NULL to text gives NULL in SQL, which would lose the automatic indexes. Sorting by
    // name makes the result independent of the order of creation.
    const auto schema = [&] {
        return rawColumn("SELECT type || ' ' || name || ' ' || tbl_name || ': ' || ifnull(sql, '') "
                         "FROM sqlite_master ORDER BY name");
    };
    // What a new file holds, to compare with.
    const std::string fixture = path;
    // Points path at a second file just long enough to let the program create one from nothing and
    // to read its schema, then puts it back before the hand-made file is written.
    path = QDir(dir.path()).filePath("made.sqlite").toStdString();
    { Database db = open(); }
    const auto made = schema();
    path = fixture;

    // The file as this version leaves it, every table holding a row or two.
    Json four = bucket("four");
    // The id inside the record has to agree with the id column of the row inserted below, which is
    // 4.
    four["id"] = 4;
    // The secret is stored sealed, as an object with a sealed member, under the key made by
    // keyOf(7). The list read further down must give it back as plain text.
    four["secretKey"] = Json{{"sealed", *SecretBox(keyOf(7)).seal("secret-of-four")}};
    const Json beach = keyed("a", "Photos/Beach.JPG", 10);
    const Json notes = keyed("b", "notes.txt", 20, kFailed);
    const Json source = {{"type", "text"}, {"source", {{"fileContent", "hello"}}}};
    const Json settings = {{"id", 1}, {"locale", "zh"}, {"sidebarCollapsed", true}};
    const Json upload = uploadRecord("u", "upload-1");
    // The auto_vacuum setting comes first because SQLite takes it freely only before the first
    // table exists. The triggers are in place before the history rows, so these inserts also fill
    // historyKeys, which holds no rows of its own here. Part 2 is inserted ahead of part 1 on
    // purpose, to show that reading puts them in order.
    rawExec(std::string("PRAGMA auto_vacuum = INCREMENTAL; PRAGMA journal_mode = WAL;") + kThisVersionsSchema +
            "PRAGMA user_version = 7;"
            "INSERT INTO buckets VALUES (4, 'four', " + quoted(four.dump()) + ");"
            "INSERT INTO history VALUES ('a', 10, 'success', " + quoted(beach.dump()) + ", 'photos/beach.jpg', 'completed');"
            "INSERT INTO history VALUES ('b', 20, 'error', " + quoted(notes.dump()) + ", 'notes.txt', 'failed');"
            "INSERT INTO historySources VALUES ('b', " + quoted(source.dump()) + ");"
            "INSERT INTO appSettings VALUES (1, " + quoted(settings.dump()) + ");"
            "INSERT INTO meta VALUES ('masterKeySource', 'file');"
            "INSERT INTO uploads VALUES ('u', " + quoted(upload.dump()) + ");"
            "INSERT INTO uploadParts VALUES ('u', 2, '\"e2\"'), ('u', 1, '\"e1\"');"
            "INSERT INTO watchedFolders VALUES ('/w');"
            "INSERT INTO watchedFiles VALUES ('/w', '/w/a.png', 5, 100);");
    const auto before = schema();
    // SQLite keeps the text of a CREATE statement, so spacing counts in this comparison. The stray
    // line break before keyFolded in the constant is the mark of columns added by ALTER TABLE, and
    // tidying it would fail here.
    EXPECT_EQ(before, made) << "this version makes a file unlike the one this test keeps";

    {
        Database db = open();
        Json readable = four;
        readable["secretKey"] = "secret-of-four";
        EXPECT_EQ(*db.listBuckets(), Json::array({readable}));
        // The new bucket gets 5 because AUTOINCREMENT goes on from the highest id ever used, which
        // the explicit 4 has set.
        EXPECT_EQ(*db.putBucket(bucket("five")), 5);
        EXPECT_EQ(*db.historyPage(0, 5), Json::array({notes, beach}));
        EXPECT_EQ(*db.historyPage(0, 5, {HistoryFilter::Tab::Completed, "BEACH"}), Json::array({beach}));
        // Two characters are fewer than a trigram, so an fts5 match cannot find them and the count
        // has to come from the folded key itself. Only notes.txt contains es.
        EXPECT_EQ(*db.countHistory({HistoryFilter::Tab::Failed, "es"}), 1);
        EXPECT_EQ(*db.historySource("b"), source);
        EXPECT_EQ(*db.getSettings(), settings);
        EXPECT_EQ(db.meta("masterKeySource"), "file");
        // The parts come back as 1 and then 2, the reverse of how they were inserted, with the
        // quotes that belong to each etag kept.
        EXPECT_EQ(*db.listUploads(), Json::array({withParts(upload, Json::array({{{"partNumber", 1}, {"etag", "\"e1\""}},
                                                                                  {{"partNumber", 2}, {"etag", "\"e2\""}}}))}));
        auto watched = db.watchedFiles();
        EXPECT_EQ(watched.begun("/w"), true);
        const auto files = *watched.list("/w");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(std::tie(files[0].path, files[0].size, files[0].modified), std::make_tuple(std::string("/w/a.png"), 5, 100));
    }
    // The bucket added above changes rows only, so any difference here comes from opening the
    // file.
    EXPECT_EQ(schema(), before) << "opening changed the tables of a file this version made";
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"7"});
}

}  // namespace
