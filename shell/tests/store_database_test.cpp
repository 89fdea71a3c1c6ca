// The local database on a real SQLite file as a whole: records come back as
// they were given, the settings record, operations refused with a reason,
// and durability across a kill.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "store_database_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

// Exercises the database end to end through its typed methods and through run, which takes an
// operation name and JSON arguments. Values go in, come back by a read or by raw SQL, and are
// compared whole, so a lost field or a changed number fails the test. One test forks a child that
// dies straight after writing, and the parent then reads the file. The last one feeds run bad
// arguments and expects an error text that names the culprit.
TEST_F(DatabaseTest, RecordsComeBackAsTheyWereGiven) {
    Database db = open();
    const Json error = finished("e-1", 1700000000, Json{{"error", {{"message", "上传失败：磁盘已满 \"quoted\""}, {"code", "UPLOAD_ERROR"}}}});
    // The numbers agree with each other: 655360 / 5242880 = 0.125, which a double holds exactly.
    // The null speed must come back as null, not vanish.
    Json odd = finished("u-1", 1700000001, Json{{"uploading", {{"progress", 0.125}, {"bytesUploaded", 655360},
                                                                 {"totalBytes", 5242880}, {"speed", nullptr}}}});
    // 9007199254740991 is 2^53 - 1, the top of the range in which a double still holds every
    // integer exactly.
    odd["extra"] = Json{{"nested", Json::array({1, 2.5, true, nullptr, "x"})}, {"big", 9007199254740991LL}};
    ASSERT_TRUE(db.putHistory(error));
    ASSERT_TRUE(db.putHistory(odd));
    // The odd record is one second newer, so it leads the page.
    EXPECT_EQ(*db.historyPage(0, 10), Json::array({odd, error}));

    Json b = bucket("photos", "p@ss w0rd/+=");
    b["customDomain"] = "https://cdn.example.com";
    b["s3Api"] = "https://abc123.r2.cloudflarestorage.com/photos";
    const auto id = *db.putBucket(b);
    // The record went in without an id, but reads include the one that was assigned, so it is
    // added before comparing.
    b["id"] = id;
    EXPECT_EQ(*db.getBucket(id), b);
}

TEST_F(DatabaseTest, SettingsLiveInRecordOne) {
    Database db = open();
    // No settings yet is a successful read of JSON null, not an error.
    EXPECT_EQ(*db.getSettings(), nullptr);
    ASSERT_TRUE(db.putSettings(Json{{"sidebarCollapsed", false}, {"locale", "en"}}));
    ASSERT_TRUE(db.putSettings(Json{{"id", 1}, {"sidebarCollapsed", true}, {"locale", "zh"}, {"defaultBucketId", 3}}));
    const Json stored = *db.getSettings();
    // Comparing the text also checks the order of the keys, and that nothing of the first write is
    // left over.
    EXPECT_EQ(stored.dump(), R"({"id":1,"sidebarCollapsed":true,"locale":"zh","defaultBucketId":3})");
    EXPECT_EQ(rawColumn("SELECT id FROM appSettings"), std::vector<std::string>{"1"});
}

TEST_F(DatabaseTest, WritesThatReturnedSurviveAKill) {
    { Database db = open(); }
    // The database was opened and closed above, so the file exists and no SQLite connection is
    // carried across the fork, which SQLite does not allow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Write, then die at once: no destructor, no close, no flush of our own.
        auto db = Database::open(path);
        // _exit leaves without running the destructors or exit handlers copied from the parent.
        // The codes tell the steps apart: 3 for opening, 4 for a write, 5 if the signal did not
        // end the process.
        if (!db) _exit(3);
        if (!db->putHistory(finished("killed-1", 50)) || !db->putSettings(Json{{"locale", "zh"}})) _exit(4);
        raise(SIGKILL);
        _exit(5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Death by SIGKILL proves that both writes had reported success, since a failed one would have
    // exited with 4 first.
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
    // Covers an unknown operation, missing arguments, and values of the wrong type. Nothing is
    // converted: the text "1" and the fraction 1.5 are both refused as an id, and -1 is refused as
    // a skip.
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
    // The refused writes left nothing behind, and the connection still answers.
    EXPECT_EQ(*db.run("history.count", Json::object()), 0);
    EXPECT_EQ(*db.run("buckets.list", Json::object()), Json::array());
}

}  // namespace
