// The local database on a real SQLite file: ids, insert-or-replace, the
// history order, tabs and search, the schema and its migration, sealed
// secrets and durability across a kill.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "store/database.hpp"

using namespace skiff::store;

namespace {

// Keys made from different fill bytes differ, which is all the tests need to play a right and a
// wrong master key; the same byte gives the same key again after reopening.
MasterKeyBytes keyOf(std::uint8_t fill) {
    MasterKeyBytes key{};
    key.fill(fill);
    return key;
}

// GoogleTest builds a new fixture for each test, so every test has its own directory, removed with
// the fixture. The member order matters: path is initialized from dir. It is an ordinary member,
// so a test can point open() and the raw helpers at another file.
struct DatabaseTest : ::testing::Test {
    QTemporaryDir dir;
    std::string path = QDir(dir.path()).filePath("AppDatabase.sqlite").toStdString();

    // The default key is the same at each call, so a database opened again can read what an
    // earlier one sealed. Passing std::nullopt gives a database without a key. Several may be open
    // on the file at once, each with its own key.
    Database open(std::optional<SecretBox> box = SecretBox(keyOf(7))) {
        auto db = Database::open(path);
        EXPECT_TRUE(db.has_value()) << db.error();
        db->setSecretBox(box);
        return std::move(*db);
    }

    // Runs raw SQL against the file, as an older or foreign writer would.
    void rawExec(const std::string& sql) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        char* error = nullptr;
        // sqlite3_exec runs all statements of the string in turn and stops at the first that
        // fails, so callers can pass whole scripts. The message is allocated by SQLite and must go
        // back through sqlite3_free, which accepts null when there was no error.
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(raw);
    }

    std::vector<std::string> rawColumn(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3* raw = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The pointer is only valid until the next step or finalize, so the text is copied
            // into the vector at once.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            out.emplace_back(text ? text : "");
        }
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return out;
    }

    // Every byte SQLite keeps for this database: the file, its WAL and shared memory.
    QByteArray allBytesOnDisk() {
        QByteArray all;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            QFile file(QString::fromStdString(path) + suffix);
            // Which side files exist depends on the journal mode and on open connections, so one
            // that cannot be opened is passed over. A result with nothing in it would make any
            // "not on disk" check pass, hence the caller's check that it is not empty.
            if (file.open(QIODevice::ReadOnly)) all += file.readAll();
        }
        return all;
    }
};

// The record has no "id", which makes putBucket assign one; a test that wants to replace a bucket
// sets the id itself.
Json bucket(const std::string& name, const std::string& secret = "secret") {
    return Json{{"type", "r2"},       {"bucketName", name},  {"accountId", "acc"}, {"accessKey", "key"},
                {"secretKey", secret}, {"customDomain", ""}, {"s3Api", ""}};
}

// The status is either a plain word such as "success" or an object with one member, "error" or
// "uploading", that carries the details. Both forms are stored through the same calls.
Json finished(const std::string& fileId, std::int64_t timestamp, Json status = "success") {
    return Json{{"fileId", fileId},
                {"filename", fileId + ".txt"},
                {"url", "https://files.example.com/" + fileId + ".txt"},
                {"status", std::move(status)},
                {"timestamp", timestamp}};
}

// Keeps the order of the records, so comparing the result checks the sorting as well as the
// selection. Each record must have a string fileId.
std::vector<std::string> fileIds(const Json& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r["fileId"].get<std::string>());
    return ids;
}

TEST_F(DatabaseTest, BucketIdsCountUpAndAreNeverGivenTwice) {
    {
        Database db = open();
        EXPECT_EQ(*db.putBucket(bucket("one")), 1);
        EXPECT_EQ(*db.putBucket(bucket("two")), 2);
        // Bucket 2 has the highest id, and deleting it is what tells a counter from "highest id
        // plus one": with only bucket 1 left, the latter would hand out 2 again.
        ASSERT_TRUE(db.deleteBucket(2));
        EXPECT_EQ(*db.putBucket(bucket("three")), 3) << "the id of a deleted bucket came back";
        // An edited record keeps its id and replaces the stored one.
        Json edited = *db.getBucket(1);
        edited["bucketName"] = "one-renamed";
        EXPECT_EQ(*db.putBucket(edited), 1);
    }
    // The counter outlives the connection, also past the highest live id.
    Database db = open();
    // The same check across a reopening: after this only bucket 1 is live, yet the next id must be
    // 4, because 2 and 3 are spent.
    ASSERT_TRUE(db.deleteBucket(3));
    EXPECT_EQ(*db.putBucket(bucket("four")), 4);

    const Json list = *db.listBuckets();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], 1);
    EXPECT_EQ(list[0]["bucketName"], "one-renamed");
    EXPECT_EQ(list[1]["id"], 4);
    EXPECT_EQ(list[1]["bucketName"], "four");
    // A missing bucket is a successful read with a JSON null as its value, not an error.
    EXPECT_EQ(*db.getBucket(2), nullptr);
}

TEST_F(DatabaseTest, RecordsComeBackAsTheyWereGiven) {
    Database db = open();
    // Non-ASCII text and embedded quotes have to survive being written as JSON and bound into SQL.
    const Json error = finished("e-1", 1700000000, Json{{"error", {{"message", "上传失败：磁盘已满 \"quoted\""}, {"code", "UPLOAD_ERROR"}}}});
    Json odd = finished("u-1", 1700000001, Json{{"uploading", {{"progress", 0.125}, {"bytesUploaded", 655360},
                                                                 {"totalBytes", 5242880}, {"speed", nullptr}}}});
    // Members the database has no column for must come back too, with their types kept: 1 and 2.5,
    // true, null and text. The fractions used here, 0.125 and 2.5, are exact in binary, so
    // comparing them with == is sound.
    odd["extra"] = Json{{"nested", Json::array({1, 2.5, true, nullptr, "x"})}, {"big", 9007199254740991LL}};
    ASSERT_TRUE(db.putHistory(error));
    ASSERT_TRUE(db.putHistory(odd));
    // The later timestamp, by one second, puts "odd" first.
    EXPECT_EQ(*db.historyPage(0, 10), Json::array({odd, error}));

    Json b = bucket("photos", "p@ss w0rd/+=");
    b["customDomain"] = "https://cdn.example.com";
    b["s3Api"] = "https://abc123.r2.cloudflarestorage.com/photos";
    const auto id = *db.putBucket(b);
    // The stored record carries the id it was given, so the expected one needs it as well before
    // the two are compared.
    b["id"] = id;
    EXPECT_EQ(*db.getBucket(id), b);
}

TEST_F(DatabaseTest, HistoryKeepsOneRecordPerFileIdTheLatest) {
    Database db = open();
    ASSERT_TRUE(db.putHistory(finished("a", 100, Json{{"error", {{"message", "first"}, {"code", "UPLOAD_ERROR"}}}})));
    ASSERT_TRUE(db.putHistory(finished("a", 105, "success")));
    EXPECT_EQ(*db.countHistory(), 1);
    EXPECT_EQ(*db.historyPage(0, 5), Json::array({finished("a", 105, "success")}));
    // The status is kept twice, in the record and in a column of its own. Reading the column
    // directly shows that the replacement updated both and left a single row.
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
    // The full order follows from the data: timestamp 30 gives e, a; 20 gives f, d, b; 10 gives c.
    // Skipping 5 of the 6 leaves c. Skipping all 6, or far more, is an empty page and not an
    // error, and so is taking 0.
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

TEST_F(DatabaseTest, SchemaVersionSevenWithItsTablesAndIndexes) {
    { Database db = open(); }
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"7"});
    EXPECT_EQ(rawColumn("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                        "('buckets', 'history', 'appSettings') ORDER BY name"),
              (std::vector<std::string>{"appSettings", "buckets", "history"}));
    // SQLite makes its own indexes for primary keys and stores them without SQL text, so the
    // condition on "sql" leaves only the indexes created by a statement.
    EXPECT_EQ(rawColumn("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
              (std::vector<std::string>{"buckets_bucketName", "history_outcome", "history_search", "history_status",
                                        "history_timestamp"}));
    // The value 2 is SQLite's number for incremental auto-vacuum. Both this setting and WAL mode
    // are stored in the file, so a separate connection can read them after the database is closed.
    EXPECT_EQ(rawColumn("PRAGMA auto_vacuum"), std::vector<std::string>{"2"});
    EXPECT_EQ(rawColumn("PRAGMA journal_mode"), std::vector<std::string>{"wal"});

    // A file from another schema is refused, not rewritten.
    rawExec("PRAGMA user_version = 9");
    // Opening must fail with the version in the text, and the version read back afterwards must
    // still be 9: a refusal that had already stamped its own number on the file would show up
    // there.
    auto other = Database::open(path);
    ASSERT_FALSE(other.has_value());
    EXPECT_NE(other.error().find("schema version 9"), std::string::npos) << other.error();
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"9"});
}

TEST_F(DatabaseTest, SettingsLiveInRecordOne) {
    Database db = open();
    EXPECT_EQ(*db.getSettings(), nullptr);
    // One record is given without an id and the next with id 1. Both must land in row 1, and the
    // second replaces the first as a whole.
    ASSERT_TRUE(db.putSettings(Json{{"sidebarCollapsed", false}, {"locale", "en"}}));
    ASSERT_TRUE(db.putSettings(Json{{"id", 1}, {"sidebarCollapsed", true}, {"locale", "zh"}, {"defaultBucketId", 3}}));
    const Json stored = *db.getSettings();
    // Comparing the dumped text also checks the order of the members. It is the order in which
    // they were given, not alphabetical, where "defaultBucketId" would come first.
    EXPECT_EQ(stored.dump(), R"({"id":1,"sidebarCollapsed":true,"locale":"zh","defaultBucketId":3})");
    EXPECT_EQ(rawColumn("SELECT id FROM appSettings"), std::vector<std::string>{"1"});
}

TEST_F(DatabaseTest, SecretKeysAreSealedOnDiskAndPlainOnRead) {
    const std::string secret = "Zq8-visible-only-to-skiff-4f1c9e";
    Database db = open();
    const auto id = *db.putBucket(bucket("photos", secret));
    // Replacing it with a new secret leaves no trace of the old one either.
    const std::string second = "Second-secret-value-77aa";
    Json edited = *db.getBucket(id);
    edited["secretKey"] = second;
    ASSERT_TRUE(db.putBucket(edited));

    EXPECT_EQ((*db.getBucket(id))["secretKey"], second);
    EXPECT_EQ((*db.listBuckets())[0]["secretKey"], second);

    // The database is still open here, so pages that are only in the WAL are searched too. An old
    // secret left behind in a replaced row or a log frame would be found.
    const QByteArray disk = allBytesOnDisk();
    ASSERT_FALSE(disk.isEmpty());
    for (const std::string& s : {secret, second}) {
        const QByteArray plain = QByteArray::fromStdString(s);
        // Looks for simple re-encodings besides the plain bytes, so a secret that was merely
        // turned into Base64 or hex does not pass as sealed.
        for (const QByteArray& form : {plain, plain.toBase64(), plain.toHex(), plain.toUpper(), plain.toPercentEncoding()})
            EXPECT_FALSE(disk.contains(form)) << "found " << form.toStdString() << " on disk";
    }
    const auto stored = rawColumn("SELECT record FROM buckets");
    ASSERT_EQ(stored.size(), 1u);
    // On disk the secretKey is an object with a "sealed" member, while a read gives a plain
    // string. That difference in type is how the tests tell a sealed secret from an old plain one.
    EXPECT_TRUE(Json::parse(stored[0])["secretKey"].contains("sealed")) << stored[0];
}

TEST_F(DatabaseTest, LegacyPlainSecretsAreReadUnchanged) {
    { Database db = open(); }
    // Written past Database on purpose, since putBucket would seal the secret. The record has a
    // plain string as its secretKey, which must be handed out as it is even though the database
    // has a key set.
    rawExec(R"(INSERT INTO buckets (id, bucketName, record) VALUES (5, 'old', )"
            R"('{"id":5,"type":"r2","bucketName":"old","accountId":"a","accessKey":"k","secretKey":"plain-old-secret","customDomain":"","s3Api":""}'))");
    Database db = open();
    EXPECT_EQ((*db.getBucket(5))["secretKey"], "plain-old-secret");
    EXPECT_EQ((*db.listBuckets())[0]["secretKey"], "plain-old-secret");
}

TEST_F(DatabaseTest, WithoutTheRightKeySecretsReadEmptyAndAreNeverWrittenPlain) {
    { Database db = open(SecretBox(keyOf(1))); ASSERT_TRUE(db.putBucket(bucket("a", "sealed-under-key-one"))); }

    Database other = open(SecretBox(keyOf(2)));
    // A secret sealed under another key reads as an empty string instead of failing the whole
    // read, so the other members, such as the name, stay usable.
    EXPECT_EQ((*other.getBucket(1))["secretKey"], "");
    EXPECT_EQ((*other.getBucket(1))["bucketName"], "a");

    Database keyless = open(std::nullopt);
    EXPECT_EQ((*keyless.listBuckets())[0]["secretKey"], "");
    // Without a key the secret cannot be sealed, and the write has to fail as a whole: storing the
    // bucket with an empty or a plain secret would both be wrong. The count below is still 1, the
    // bucket written under the first key.
    auto refused = keyless.putBucket(bucket("b", "must-not-be-stored-plain"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("nothing was saved"), std::string::npos) << refused.error();
    EXPECT_EQ(keyless.listBuckets()->size(), 1u);
    EXPECT_FALSE(allBytesOnDisk().contains("must-not-be-stored-plain"));
}

TEST_F(DatabaseTest, SecretsThatNoLongerOpenAreMarkedKeptAndAskedForAgain) {
    {
        Database db = open(SecretBox(keyOf(1)));
        ASSERT_TRUE(db.putBucket(bucket("lost", "sealed-under-key-one")));
        ASSERT_TRUE(db.putBucket(bucket("plain")));
    }
    // Turns bucket 2 into a record with a plain secret. It needs no key, so it must not be counted
    // or marked when the key is wrong.
    rawExec(R"(UPDATE buckets SET record = json_set(record, '$.secretKey', 'legacy-plain') WHERE id = 2)");
    // Remembered before anything is marked, to show later that the marking left the sealed text
    // exactly as it was.
    const std::string sealedBefore = rawColumn("SELECT json_extract(record, '$.secretKey.sealed') FROM buckets WHERE id = 1")[0];

    Database db = open(SecretBox(keyOf(2)));
    // The result is the number of secrets that do not open with the current key. Of the two
    // buckets only the first is sealed, so it is 1.
    EXPECT_EQ(*db.markUnreadableSecrets(), 1);
    const Json lost = *db.getBucket(1);
    EXPECT_EQ(lost["secretKey"], "");
    EXPECT_EQ(lost["secretKeyUnreadable"], true);
    EXPECT_EQ((*db.listBuckets())[0], lost);
    EXPECT_FALSE((*db.getBucket(2)).contains("secretKeyUnreadable"));
    // The sealed text is kept, only marked: the old key may still turn up.
    EXPECT_EQ(rawColumn("SELECT json_extract(record, '$.secretKey.sealed') FROM buckets WHERE id = 1")[0], sealedBefore);
    // The mark is stored next to the sealed text inside secretKey. SQLite's json_extract gives a
    // JSON true as the integer 1, hence the "1".
    EXPECT_EQ(rawColumn("SELECT json_extract(record, '$.secretKey.unreadable') FROM buckets WHERE id = 1")[0], "1");

    // Entered again: sealed under the new key, and the mark is gone, also from what the page sent back.
    Json entered = lost;
    // The copy still carries secretKeyUnreadable from the read above, as a page that edits the
    // bucket would send it. putBucket must drop that member, or the bucket would go on asking for
    // its secret.
    entered["secretKey"] = "entered-again";
    ASSERT_TRUE(db.putBucket(entered));
    EXPECT_EQ(*db.markUnreadableSecrets(), 0);
    const Json fixed = *db.getBucket(1);
    EXPECT_EQ(fixed["secretKey"], "entered-again");
    EXPECT_FALSE(fixed.contains("secretKeyUnreadable")) << fixed.dump();
    // The search text lacks its first letter so that it matches both spellings, "unreadable" in
    // the stored secret and "secretKeyUnreadable" in the record.
    EXPECT_EQ(rawColumn("SELECT record FROM buckets WHERE id = 1")[0].find("nreadable"), std::string::npos);

    Database keyless = open(std::nullopt);
    // Without a key there is no telling which secrets still open, so the call reports an error.
    // Counting them all as unreadable would mark good ones.
    EXPECT_FALSE(keyless.markUnreadableSecrets().has_value());
}

TEST_F(DatabaseTest, KeepNewerHistoryWritesLeaveARecordAtLeastAsRecent) {
    Database db = open();
    Json pageWrote = finished("same", 100);
    // The extra member makes the stored record differ from the one reported later with the same
    // timestamp, so the test can see which of the two was kept.
    pageWrote["bucketId"] = 3;
    ASSERT_TRUE(db.putHistory(pageWrote));
    ASSERT_TRUE(db.putHistory(finished("older", 90, "cancelled")));
    ASSERT_TRUE(db.putHistory(finished("newer", 200)));
    struct Case {
        Json record;
        Json expected;
    };
    // The stored timestamps are 100, 90 and 200. A report at 100 against 100 changes nothing, so a
    // tie keeps the stored record; 95 replaces 90; 150 does not replace 200; and an unknown fileId
    // is simply inserted.
    for (const Case& c : std::vector<Case>{
             {finished("same", 100), pageWrote},
             {finished("older", 95), finished("older", 95)},
             {finished("newer", 150, "cancelled"), finished("newer", 200)},
             {finished("absent", 120), finished("absent", 120)},
         }) {
        // Leaving the stored record alone counts as success, so the caller cannot tell from the
        // result whether its record was written.
        ASSERT_TRUE(db.putHistory(c.record, Database::HistoryWrite::KeepNewer));
        const Json page = *db.historyPage(0, 10);
        const auto it = std::ranges::find_if(page, [&](const Json& r) { return r["fileId"] == c.record["fileId"]; });
        ASSERT_NE(it, page.end()) << c.record.dump();
        EXPECT_EQ(*it, c.expected);
    }
    // Three records at the start plus the one that was absent: nothing was duplicated.
    EXPECT_EQ(*db.countHistory(), 4);
}

TEST_F(DatabaseTest, WritesThatReturnedSurviveAKill) {
    { Database db = open(); }
    // The parent's database is closed before the fork, because an SQLite connection must not be
    // carried into a child process. The child opens its own, and the parent opens another only
    // after the child is gone.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit or a signal and never returns from the test. Returning would
    // run the fixture's destructor and delete the temporary directory, and the rest of the test
    // run would happen twice.
    if (child == 0) {
        // Write, then die at once: no destructor, no close, no flush of our own.
        auto db = Database::open(path);
        if (!db) _exit(3);
        if (!db->putHistory(finished("killed-1", 50)) || !db->putSettings(Json{{"locale", "zh"}})) _exit(4);
        // SIGKILL cannot be caught, so whatever the two calls had not yet handed to the system
        // when they returned is lost. The _exit after it is only reached if the signal does not
        // arrive.
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checks that the child died of the signal and not through one of its exit codes. The status
    // printed is the raw wait status, so on Linux exit code 3 shows up as 768.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended with status " << status;

    Database db = open();
    EXPECT_EQ(*db.historyPage(0, 5), Json::array({finished("killed-1", 50)}));
    EXPECT_EQ((*db.getSettings())["locale"], "zh");
}

TEST_F(DatabaseTest, MalformedOperationsAreRefusedWithText) {
    Database db = open();
    struct Case {
        std::string operation;
        Json args;
        std::string mentions;
    };
    // Each row gives an operation, its arguments and a piece of text the error must contain: the
    // unknown operation, or the name of the argument at fault in quotes. Values of a wrong type
    // are refused, not converted, so an id of "1" or 1.5 is an error. For putMany the fault may
    // lie in an entry, and the name is then that of the entry's member.
    for (const Case& c : std::vector<Case>{
             {"buckets.drop", Json::object(), "buckets.drop"},
             {"buckets.get", Json::object(), "\"id\""},
             {"buckets.get", Json{{"id", "1"}}, "\"id\""},
             {"buckets.delete", Json{{"id", 1.5}}, "\"id\""},
             {"buckets.put", Json{{"record", "x"}}, "\"record\""},
             {"buckets.put", Json{{"record", {{"id", "seven"}}}}, "\"id\""},
             {"history.put", Json{{"record", {{"filename", "no id"}}}}, "\"fileId\""},
             {"history.put", Json{{"record", {{"fileId", 12}}}}, "\"fileId\""},
             {"history.putMany", Json{{"record", Json::object()}}, "\"entries\""},
             {"history.putMany", Json{{"entries", {{{"source", Json::object()}}}}}, "\"record\""},
             {"history.putMany", Json{{"entries", {{{"record", {{"fileId", "a"}}}, {"source", 3}}}}}, "\"source\""},
             {"history.page", Json{{"skip", -1}, {"take", 20}}, "\"skip\""},
             {"history.page", Json{{"skip", 0}}, "\"take\""},
             {"settings.put", Json::array(), "\"record\""},
             {"uploads.delete", Json::object(), "\"fileId\""},
         }) {
        const Outcome out = db.run(c.operation, c.args);
        ASSERT_FALSE(out.has_value()) << c.operation << " " << c.args.dump();
        EXPECT_NE(out.error().find(c.mentions), std::string::npos) << out.error();
    }
    // After all the refusals there must be no history and no bucket, so a refused write left
    // nothing behind. It also shows that run() still answers well-formed operations.
    EXPECT_EQ(*db.run("history.count", Json::object()), 0);
    EXPECT_EQ(*db.run("buckets.list", Json::object()), Json::array());
}

// Has no "parts" member; the database adds that when it lists uploads. The modified time is a
// string because a number that large, far above 2^53, would lose digits in a double.
Json uploadRecord(const std::string& fileId, const std::string& uploadId) {
    return Json{{"fileId", fileId}, {"bucketId", 2},      {"key", "k/" + fileId}, {"path", "/tmp/" + fileId},
                {"size", 20971520}, {"modified", "1700000000123456789"}, {"partSize", 5242880}, {"uploadId", uploadId}};
}

// Builds what listUploads returns for a record given to startUpload. The record is taken by value,
// so the caller's copy stays without parts.
Json withParts(Json record, Json parts) {
    record["parts"] = std::move(parts);
    return record;
}

TEST_F(DatabaseTest, UploadRecordsAndTheirPartsSurviveReopening) {
    {
        Database db = open();
        ASSERT_TRUE(db.startUpload(uploadRecord("a", "u1")));
        // Part 2 is stored before part 1, while the list below expects them by part number: the
        // order in which parts finish must not matter.
        ASSERT_TRUE(db.putUploadPart("a", 2, "\"e2\""));
        ASSERT_TRUE(db.putUploadPart("a", 1, "\"e1\""));
        ASSERT_TRUE(db.startUpload(uploadRecord("b", "u2")));
        ASSERT_TRUE(db.putUploadPart("b", 1, "\"x\""));
        ASSERT_TRUE(db.startUpload(uploadRecord("c", "u3")));
        // Ending an upload removes its record together with its parts, so after reopening only a
        // and c are listed.
        ASSERT_TRUE(db.endUpload("b"));
    }
    Database db = open();
    EXPECT_EQ(*db.run("uploads.list", Json::object()),
              Json::array({withParts(uploadRecord("a", "u1"), Json::array({{{"partNumber", 1}, {"etag", "\"e1\""}},
                                                                           {{"partNumber", 2}, {"etag", "\"e2\""}}})),
                           withParts(uploadRecord("c", "u3"), Json::array())}));

    // An id started again is a new upload, listed last: the parts of the earlier one go.
    ASSERT_TRUE(db.startUpload(uploadRecord("a", "u4")));
    EXPECT_EQ(*db.listUploads(), Json::array({withParts(uploadRecord("c", "u3"), Json::array()),
                                              withParts(uploadRecord("a", "u4"), Json::array())}));

    // Both ways of removing an upload, endUpload above and this operation, must leave nothing of
    // it. The operation answers with a JSON null on success.
    EXPECT_EQ(*db.run("uploads.delete", Json{{"fileId", "a"}}), nullptr);
    EXPECT_EQ(*db.run("uploads.delete", Json{{"fileId", "c"}}), nullptr);
    EXPECT_EQ(*db.listUploads(), Json::array());
    // The list only shows parts that belong to a listed upload, so leftover parts would go
    // unnoticed there. Counting the rows directly finds them.
    EXPECT_EQ(rawColumn("SELECT count(*) FROM uploadParts"), std::vector<std::string>{"0"});
}

TEST_F(DatabaseTest, ADatabaseWrittenBeforeTheUploadTablesLoadsAndGainsThem) {
    {
        Database db = open();
        ASSERT_TRUE(db.putHistory(finished("older", 10)));
    }
    // The file as the program wrote it before uploads were journalled.
    rawExec("DROP TABLE uploads; DROP TABLE uploadParts;");

    Database db = open();
    // The version was 7 before the tables existed and stays 7, so it says nothing about whether
    // they are there. Opening has to create missing tables on its own, without touching the
    // history.
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"7"});
    EXPECT_EQ(*db.historyPage(0, 5), Json::array({finished("older", 10)}));
    EXPECT_EQ(*db.listUploads(), Json::array());
    ASSERT_TRUE(db.startUpload(uploadRecord("new", "u")));
    EXPECT_EQ(db.listUploads()->size(), 1u);
}

TEST_F(DatabaseTest, WatchedFoldersRememberTheirFilesAcrossReopeningAndBeginAgainAfresh) {
    {
        Database db = open();
        ASSERT_TRUE(db.putHistory(finished("older", 10)));
    }
    // The file as the program wrote it before folders were watched.
    rawExec("DROP TABLE watchedFiles; DROP TABLE watchedFolders;");
    using skiff::store::WatchedFile;
    // Turns each file into "path:size:modified" so that all three values are compared at once, and
    // sorts them, since the test does not rely on the order in which they are listed.
    const auto paths = [](const std::vector<WatchedFile>& files) {
        std::vector<std::string> out;
        for (const WatchedFile& file : files) out.push_back(file.path + ":" + std::to_string(file.size) + ":" + std::to_string(file.modified));
        std::sort(out.begin(), out.end());
        return out;
    };
    {
        Database db = open();
        EXPECT_EQ(*db.historyPage(0, 5), Json::array({finished("older", 10)}));
        auto memory = db.watchedFiles();
        // A folder nobody has begun to watch is answered with false, which is different from a
        // folder that was begun while empty.
        EXPECT_EQ(memory.begun("/w"), false);
        // Marks the folder as begun and records the files already in it, so that they count as
        // known from the start.
        ASSERT_TRUE(memory.begin("/w", {{"/w/before.png", 5, 100}}));
        ASSERT_TRUE(memory.remember("/w", {"/w/new.png", 7, 200}));
        ASSERT_TRUE(memory.remember("/w", {"/w/new.png", 9, 300}));  // changed and sent again: the latest counts
        // Stored under a folder that was never begun. It serves as the neighbour that a new begin
        // on "/w" must leave alone.
        ASSERT_TRUE(memory.remember("/other", {"/other/x.png", 1, 1}));
    }
    Database db = open();
    auto memory = db.watchedFiles();
    EXPECT_EQ(memory.begun("/w"), true);
    EXPECT_EQ(paths(*memory.list("/w")), (std::vector<std::string>{"/w/before.png:5:100", "/w/new.png:9:300"}));
    // Watching again from scratch: only what is there now is left alone; other folders keep theirs.
    ASSERT_TRUE(memory.begin("/w", {{"/w/now.png", 3, 400}}));
    EXPECT_EQ(paths(*memory.list("/w")), std::vector<std::string>{"/w/now.png:3:400"});
    EXPECT_EQ(paths(*memory.list("/other")), std::vector<std::string>{"/other/x.png:1:1"});
}

}  // namespace

namespace {

// The key search works on the "filename" member, so this overwrites the name that finished()
// derives from the fileId. Tests can then choose key and id independently.
Json keyed(const std::string& fileId, const std::string& key, std::int64_t timestamp, Json status = "success") {
    Json record = finished(fileId, timestamp, std::move(status));
    record["filename"] = key;
    return record;
}

const Json kFailed = Json{{"error", {{"message", "service error"}, {"code", "UPLOAD_ERROR"}}}};

}  // namespace

TEST_F(DatabaseTest, HistoryTabsAndKeySearchPageThroughTheMatchesOnly) {
    Database db = open();
    // The names are chosen for the searches below: two that differ in "Ä" and "a", one with LIKE's
    // wildcards in it, one in capitals and one of three characters. Timestamps rise with the id,
    // so newest first means highest id first.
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
    // Tab and query narrow the result together. Record 5 is still uploading and therefore appears
    // under All only. The query with SQL in it matches nothing, which shows that it is treated as
    // text to look for.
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
        // The count must go through the same filter as the page; if the two disagreed, paging
        // would show empty pages or stop short of the end.
        EXPECT_EQ(*db.countHistory(c.filter), static_cast<std::int64_t>(c.ids.size())) << label;
    }
    // Pages of a search, through the operations the pages call.
    EXPECT_EQ(fileIds(*db.run("history.page", Json{{"skip", 1}, {"take", 2}, {"tab", "all"}, {"query", "A"}})),
              (std::vector<std::string>{"5", "4"}));
    // Of the failed records, 6 and 2 have an "a" in the key; the cancelled record 3 has none. That
    // makes 2.
    EXPECT_EQ(*db.run("history.count", Json{{"tab", "failed"}, {"query", "A"}}), 2);
    // A finished record replaced by a later report moves between the tabs.
    ASSERT_TRUE(db.putHistory(keyed("2", "photos/apfel.png", 70)));
    // Record 2 was failed at time 20 and is now a success at 70, so it has to enter the Completed
    // tab and, being the newest, head it.
    EXPECT_EQ(fileIds(*db.historyPage(0, 20, {Tab::Completed, ""})), (std::vector<std::string>{"2", "4", "1"}));

    for (const auto& [args, mentions] : std::vector<std::pair<Json, std::string>>{
             {Json{{"skip", 0}, {"take", 2}, {"tab", "running"}}, "\"tab\""},
             {Json{{"skip", 0}, {"take", 2}, {"query", 5}}, "\"query\""},
         }) {
        // An unknown tab or a query that is not text is an error. Falling back to "all" would
        // silently show records that were not asked for.
        const Outcome out = db.run("history.page", args);
        ASSERT_FALSE(out.has_value()) << args.dump();
        EXPECT_NE(out.error().find(mentions), std::string::npos) << out.error();
    }
}

TEST_F(DatabaseTest, SourcesAreKeptApartFromTheRecordsAndGoWithThem) {
    Database db = open();
    const Json source = {{"type", "text"}, {"source", {{"fileContent", "hello"}}}};
    // The source is passed beside the record, not inside it, so that reading a page stays cheap
    // however large a source is.
    ASSERT_TRUE(db.run("history.put", Json{{"record", keyed("t", "t.txt", 10, kFailed)}, {"source", source}}));
    ASSERT_TRUE(db.putHistory(keyed("f", "f.txt", 20)));
    EXPECT_EQ(*db.run("history.source", Json{{"fileId", "t"}}), source);
    // A record stored without a source reads as null, the same answer as for a record that does
    // not exist.
    EXPECT_EQ(*db.historySource("f"), nullptr);
    // Page reads never carry it.
    EXPECT_EQ(*db.historyPage(0, 5), Json::array({keyed("f", "f.txt", 20), keyed("t", "t.txt", 10, kFailed)}));
    // A later report of the same item without a source keeps it.
    ASSERT_TRUE(db.putHistory(keyed("t", "t.txt", 30)));
    EXPECT_EQ(*db.historySource("t"), source);

    EXPECT_EQ(*db.run("history.delete", Json{{"fileId", "t"}}), nullptr);
    EXPECT_EQ(*db.historySource("t"), nullptr);
    EXPECT_EQ(fileIds(*db.historyPage(0, 5)), std::vector<std::string>{"f"});
    // Reading the source by fileId could also give null because the record is gone, so the rows
    // themselves are counted.
    EXPECT_EQ(rawColumn("SELECT count(*) FROM historySources"), std::vector<std::string>{"0"});
    EXPECT_FALSE(db.run("history.put", Json{{"record", keyed("x", "x", 1)}, {"source", "text"}}).has_value());
    EXPECT_FALSE(db.run("history.source", Json::object()).has_value());
}

TEST_F(DatabaseTest, SeveralRecordsAreWrittenTogetherOrNotAtAll) {
    Database db = open();
    const Json source = {{"type", "text"}, {"source", {{"fileContent", "hello"}}}};
    // Already present, so the batch below covers both cases, inserting a and c and replacing b.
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
    // Only the tab is set and the query keeps its default, which filters nothing. Only b failed,
    // and the count of 1 shows that its status was stored by the batch too.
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
    // Both earlier entries would be visible here if they had been kept: d would be listed, and a,
    // moved from time 10 to 50, would stand before c. The order c, b, a therefore proves that the
    // whole batch was rolled back.
    EXPECT_EQ(fileIds(*db.historyPage(0, 5)), (std::vector<std::string>{"c", "b", "a"}));
    // An empty batch is a success that does nothing.
    EXPECT_EQ(*db.run("history.putMany", Json{{"entries", Json::array()}}), nullptr);
}

TEST_F(DatabaseTest, RemovedHistoryShrinksTheFile) {
    Database db = open();
    // Each record carries this text twice, once in itself and once in its source: 500 times 16,000
    // characters is 8 MB, comfortably above the 6,000,000 bytes required below.
    const std::string filler(8000, 'x');
    for (int i = 0; i < 500; ++i) {
        Json record = keyed("id-" + std::to_string(i), "k/" + std::to_string(i), i);
        record["extra"] = filler;
        ASSERT_TRUE(db.putHistory(record, Database::HistoryWrite::Replace, Json{{"source", {{"fileContent", filler}}}}));
    }
    ASSERT_TRUE(db.run("history.count", Json::object()));
    // Measures the main file only, without the WAL. A new QFileInfo is made at each call because
    // one object would cache the size it read first.
    const auto fileSize = [&] { return QFileInfo(QString::fromStdString(path)).size(); };
    (void)db.run("history.delete", Json{{"fileId", "none"}});  // writes the log back
    const qint64 full = fileSize();
    ASSERT_GT(full, 6'000'000);

    // Half of the records go, one call at a time. The limit is 60 percent of the full size, not
    // 50, to leave room for pages that are only partly filled.
    for (int i = 0; i < 250; ++i) ASSERT_TRUE(db.deleteHistory("id-" + std::to_string(i)));
    const qint64 half = fileSize();
    EXPECT_LT(half, full * 6 / 10) << "one row at a time: " << full << " -> " << half;
    EXPECT_EQ(*db.countHistory(), 250);

    EXPECT_EQ(*db.run("history.clear", Json::object()), nullptr);
    EXPECT_EQ(*db.countHistory(), 0);
    EXPECT_LT(fileSize(), 200'000) << "cleared: " << full << " -> " << fileSize();
    // A count of 0 free pages means that the space was given back to the file system and is not
    // merely kept inside the file for reuse.
    EXPECT_EQ(rawColumn("PRAGMA freelist_count"), std::vector<std::string>{"0"});
}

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
    const Json old[] = {keyed("a", "Old/Photo.JPG", 10), keyed("b", "old/notes.txt", 20, kFailed),
                        keyed("c", "other.bin", 30, "cancelled")};
    const char* kinds[] = {"success", "error", "cancelled"};
    // The status column holds one word where the record may hold an object, so record b gets
    // 'error' there and its full details in the JSON. No column list is given, so this only fits
    // the table with four columns made above.
    for (int i = 0; i < 3; ++i)
        rawExec("INSERT INTO history VALUES ('" + old[i]["fileId"].get<std::string>() + "', " +
                std::to_string(old[i]["timestamp"].get<int>()) + ", '" + kinds[i] + "', '" + old[i].dump() + "')");
    // A record that is not JSON has no key or outcome to derive. It must not keep the database
    // from opening, and it must not appear in the tabs below, although its status column says
    // success.
    rawExec("INSERT INTO history VALUES ('damaged', 5, 'success', '{not json')");
    // Makes sure that the file really starts without auto-vacuum. SQLite only switches it on in a
    // file that has tables by rebuilding it with VACUUM, so the value 2 further down shows that
    // the rebuild took place.
    ASSERT_EQ(rawColumn("PRAGMA auto_vacuum"), std::vector<std::string>{"0"});

    {
        Database db = open();
        // The search ignores case on both sides: "OLD/" finds "old/notes.txt" at time 20 and
        // "Old/Photo.JPG" at time 10, newest first.
        EXPECT_EQ(*db.historyPage(0, 5, {HistoryFilter::Tab::All, "OLD/"}), Json::array({old[1], old[0]}));
        EXPECT_EQ(fileIds(*db.historyPage(0, 5, {HistoryFilter::Tab::Failed, ""})), (std::vector<std::string>{"c", "b"}));
        EXPECT_EQ(fileIds(*db.historyPage(0, 5, {HistoryFilter::Tab::Completed, ""})), std::vector<std::string>{"a"});
    }
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"7"});
    EXPECT_EQ(rawColumn("PRAGMA auto_vacuum"), std::vector<std::string>{"2"});
    // A row an earlier version writes after that is filled in at the next open.
    rawExec("INSERT INTO history (fileId, timestamp, status, record) VALUES ('d', 40, 'success', '" +
            keyed("d", "later/OLD.txt", 40).dump() + "')");
    Database db = open();
    // Finding d takes both derived columns: the folded key of "later/OLD.txt" for the query and
    // the outcome for the tab. The insert above set neither.
    EXPECT_EQ(fileIds(*db.historyPage(0, 5, {HistoryFilter::Tab::Completed, "old"})), (std::vector<std::string>{"d", "a"}));
}

TEST_F(DatabaseTest, KeySearchFindsTheSameRowsWhetherFewOrManyMatch) {
    Database db = open();
    // Enough rows for both ways of answering: more than 5,000 share "bulk/".
    std::string insert = "BEGIN;";
    // The rows are written directly, with the folded key and the outcome filled in, inside one
    // transaction, since a commit per row would take far longer. Every third row is failed: 2,000
    // of 6,000. Their records all say success, so the tab counts below also show that the filter
    // goes by the outcome column.
    for (int i = 0; i < 6000; ++i) {
        const std::string n = std::to_string(i);
        const std::string outcome = i % 3 == 0 ? "failed" : "completed";
        insert += "INSERT INTO history (fileId, timestamp, status, record, keyFolded, outcome) VALUES ('b" + n + "', " + n +
                  ", 'success', '" + keyed("b" + n, "Bulk/" + n + ".bin", i).dump() + "', 'bulk/" + n + ".bin', '" +
                  outcome + "');";
    }
    rawExec(insert + "COMMIT;");
    ASSERT_TRUE(db.putHistory(keyed("q", "say \"hi\".txt", 7000)));

    using Tab = HistoryFilter::Tab;
    struct Case {
        HistoryFilter filter;
        std::int64_t count;
        std::vector<std::string> first;
    };
    // Of the 111 keys with "k/59", the failed ones are those divisible by 3: none for 59, three in
    // 590-599 (591, 594, 597) and 33 from 5901 to 5997, which makes 36. The quotes in the last two
    // queries must be searched for as characters and not be read as search syntax.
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
        auto ids = fileIds(*db.historyPage(0, 2, c.filter));
        EXPECT_EQ(ids, c.first) << label;
    }
    // Replaced and removed records leave the key index with them.
    ASSERT_TRUE(db.putHistory(keyed("b5999", "renamed.bin", 5999)));
    EXPECT_EQ(*db.countHistory({Tab::All, "bulk/5999"}), 0);
    EXPECT_EQ(*db.countHistory({Tab::All, "renamed"}), 1);
    ASSERT_TRUE(db.deleteHistory("b5999"));
    EXPECT_EQ(*db.countHistory({Tab::All, "renamed"}), 0);
    ASSERT_TRUE(db.clearHistory());
    EXPECT_EQ(*db.countHistory({Tab::All, "bulk/"}), 0);
}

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

// Makes an SQL string literal by doubling each single quote, so it's becomes 'it''s'. JSON needs
// no other escaping here, because backslashes have no special meaning in SQLite strings.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

}  // namespace

TEST_F(DatabaseTest, ADatabaseOfThisVersionLoadsUnchanged) {
    // Describes everything in sqlite_master as sorted lines. Automatic indexes have no SQL, and
    // joining a NULL would blank the whole line, hence the ifnull. The lambda reads path when it
    // is called, so it serves for both files.
    const auto schema = [&] {
        return rawColumn("SELECT type || ' ' || name || ' ' || tbl_name || ': ' || ifnull(sql, '') "
                         "FROM sqlite_master ORDER BY name");
    };
    // What a new file holds, to compare with.
    const std::string fixture = path;
    // Points the fixture at a second file for a moment, lets Database create it from nothing, and
    // switches back after its schema has been read.
    path = QDir(dir.path()).filePath("made.sqlite").toStdString();
    { Database db = open(); }
    const auto made = schema();
    path = fixture;

    // The file as this version leaves it, every table holding a row or two.
    Json four = bucket("four");
    four["id"] = 4;
    four["secretKey"] = Json{{"sealed", *SecretBox(keyOf(7)).seal("secret-of-four")}};
    const Json beach = keyed("a", "Photos/Beach.JPG", 10);
    const Json notes = keyed("b", "notes.txt", 20, kFailed);
    const Json source = {{"type", "text"}, {"source", {{"fileContent", "hello"}}}};
    const Json settings = {{"id", 1}, {"locale", "zh"}, {"sidebarCollapsed", true}};
    const Json upload = uploadRecord("u", "upload-1");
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
    // The SQL text is compared letter for letter, spacing included, so any change to the schema
    // has to be copied into the constant above. The added columns follow a stray ", " there
    // because that is how SQLite records ALTER TABLE ADD COLUMN.
    const auto before = schema();
    EXPECT_EQ(before, made) << "this version makes a file unlike the one this test keeps";

    {
        Database db = open();
        Json readable = four;
        readable["secretKey"] = "secret-of-four";
        EXPECT_EQ(*db.listBuckets(), Json::array({readable}));
        // Inserting id 4 by hand moved SQLite's AUTOINCREMENT counter to 4, so the next bucket
        // gets 5.
        EXPECT_EQ(*db.putBucket(bucket("five")), 5);
        EXPECT_EQ(*db.historyPage(0, 5), Json::array({notes, beach}));
        EXPECT_EQ(*db.historyPage(0, 5, {HistoryFilter::Tab::Completed, "BEACH"}), Json::array({beach}));
        // "es" is shorter than the three characters a trigram index can look up, so this count has
        // to be found another way; "BEACH" above is long enough for the index.
        EXPECT_EQ(*db.countHistory({HistoryFilter::Tab::Failed, "es"}), 1);
        EXPECT_EQ(*db.historySource("b"), source);
        EXPECT_EQ(*db.getSettings(), settings);
        EXPECT_EQ(db.meta("masterKeySource"), "file");
        EXPECT_EQ(*db.listUploads(), Json::array({withParts(upload, Json::array({{{"partNumber", 1}, {"etag", "\"e1\""}},
                                                                                  {{"partNumber", 2}, {"etag", "\"e2\""}}}))}));
        auto watched = db.watchedFiles();
        EXPECT_EQ(watched.begun("/w"), true);
        const auto files = *watched.list("/w");
        ASSERT_EQ(files.size(), 1u);
        // Compares the three members in one go; std::tie only refers to them, so files has to
        // outlive the expression.
        EXPECT_EQ(std::tie(files[0].path, files[0].size, files[0].modified), std::make_tuple(std::string("/w/a.png"), 5, 100));
    }
    // Read after the database is closed. Only the schema and the version are compared, not the
    // rows, because bucket five was added in between.
    EXPECT_EQ(schema(), before) << "opening changed the tables of a file this version made";
    EXPECT_EQ(rawColumn("PRAGMA user_version"), std::vector<std::string>{"7"});
}
