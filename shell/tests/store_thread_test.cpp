// The store as the pages reach it: operations run on the store's own thread,
// answer in the order asked, and what was asked before closing still lands.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include "store/database.hpp"
#include "store_thread_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

QString threadNames() {
    QString names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly)) names += QString::fromUtf8(comm.readAll());
    }
    return names;
}

TEST_F(StoreTest, OperationsAnswerInTheOrderAskedAndReadsSeeEarlierWrites) {
    auto store = makeStore(dir.path());

    constexpr int kRounds = 40;
    int id = 0;
    for (int i = 0; i < kRounds; ++i) {
        store->invoke(++id, "settings.get", "{}");
        store->invoke(++id, "settings.put", QString(R"({"record":{"id":1,"round":%1}})").arg(i));
    }
    store->invoke(++id, "settings.get", "");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == static_cast<size_t>(id); }));
    EXPECT_TRUE(threadNames().contains("skiff-store")) << threadNames().toStdString();

    for (int i = 0; i < id; ++i) {
        ASSERT_EQ(replies[i].callId, i + 1);
        ASSERT_TRUE(replies[i].ok) << replies[i].value.toString().toStdString();
    }
    // Each read sees the write asked for just before it, and nothing later.
    EXPECT_TRUE(replies[0].value.isNull());
    for (int i = 1; i <= kRounds; ++i) EXPECT_EQ(replies[2 * i].value["round"].toInt(), i - 1);
}

TEST_F(StoreTest, StagedArgumentsTakeTheirPlaceInTheOrderOfTheCallThatTakesThem) {
    auto store = makeStore(dir.path());
    // Staged, then overtaken by a write asked for before the staged call is made.
    store->stage(1, R"({"entries":[{"record":{"fileId":"a","timestamp":1,"status":"success"}},)");
    store->stage(1, R"({"record":{"fileId":"b","timestamp":2,"status":"success"}}]})");
    store->invoke(2, "history.put", R"({"record":{"fileId":"a","timestamp":5,"status":"cancelled"}})");
    store->invokeStaged(1, "history.putMany");
    store->invoke(3, "history.page", R"({"skip":0,"take":5})");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; }));
    for (const Reply& reply : replies) ASSERT_TRUE(reply.ok) << reply.callId;
    EXPECT_EQ(replies[0].callId, 2);
    EXPECT_EQ(replies[1].callId, 1);
    const QJsonArray page = replies[2].value.toArray();
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page[0]["fileId"].toString(), "b");
    EXPECT_EQ(page[1]["fileId"].toString(), "a");
    EXPECT_EQ(page[1]["status"].toString(), "success") << "the staged write came after the direct one";
}

TEST_F(StoreTest, FinishingLandsEveryWriteAskedForBefore) {
    {
        auto store = makeStore(dir.path());
        for (int i = 0; i < 100; ++i)
            store->invoke(i, "history.put",
                          QString(R"({"record":{"fileId":"f%1","filename":"a","url":"u","status":"success","timestamp":%1}})").arg(i));
        store->finish();  // no event loop ran: nothing has been answered yet
    }
    auto db = Database::open(QDir(dir.path()).filePath(kDatabaseFileName).toStdString());
    ASSERT_TRUE(db.has_value());
    EXPECT_EQ(*db->countHistory(), 100);
}

TEST_F(StoreTest, TheShellLearnsTheLanguageFromTheSettingsRecordWrittenOrFound) {
    {
        auto store = makeStore(dir.path());
        EXPECT_EQ(store->locale(), "");
        store->invoke(1, "settings.put", R"({"record":{"id":1,"locale":"zh"}})");
        store->invoke(2, "settings.put", R"({"record":{"id":1,"locale":"en"}})");
        ASSERT_TRUE(pumpUntil([&] { return replies.size() == 2; }));
        EXPECT_EQ(store->locale(), "en");
    }
    replies.clear();
    auto store = makeStore(dir.path());
    store->invoke(3, "history.count", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(store->locale(), "en");
}

TEST_F(StoreTest, FinalReportsTheShellKeepsLandAfterThePagesWritesWithoutReplacingThem) {
    const QString pageWrote = R"({"fileId":"same","status":"success","timestamp":5,"bucketId":2})";
    {
        auto store = makeStore(dir.path());
        store->invoke(1, "history.put", QString(R"({"record":%1})").arg(pageWrote));
        store->keepHistory({R"({"fileId":"same","status":"success","timestamp":5})",
                            R"({"fileId":"only-kept","status":"cancelled","timestamp":6})", "not json"});
        store->finish();
    }
    auto db = Database::open(QDir(dir.path()).filePath(kDatabaseFileName).toStdString());
    ASSERT_TRUE(db.has_value());
    const Json page = *db->historyPage(0, 10);
    ASSERT_EQ(page.size(), 2u) << page.dump();
    EXPECT_EQ(page[0]["fileId"], "only-kept");
    EXPECT_EQ(page[1], Json::parse(pageWrote.toStdString()));
}

TEST_F(StoreTest, AnUnusableFolderAnswersEveryCallWithItsReason) {
    const QString blocked = QDir(dir.path()).filePath("not-a-folder");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    auto store = makeStore(blocked + "/Skiff");
    store->invoke(1, "history.count", "{}");
    store->invoke(2, "settings.get", "{}");
    store->invoke(3, "settings.put", "not json");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; }));
    for (const Reply& r : replies) {
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.value.toString().contains("cannot be opened")) << r.value.toString().toStdString();
    }
}

TEST_F(StoreTest, BadArgumentsAndUnknownOperationsAreAnsweredNotThrown) {
    auto store = makeStore(dir.path());
    store->invoke(1, "settings.put", "{not json");
    store->invoke(2, "history.drop", "{}");
    store->invoke(3, "history.count", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; }));
    EXPECT_FALSE(replies[0].ok);
    EXPECT_TRUE(replies[0].value.toString().contains("not JSON"));
    EXPECT_FALSE(replies[1].ok);
    EXPECT_TRUE(replies[1].value.toString().contains("history.drop"));
    EXPECT_TRUE(replies[2].ok);
    EXPECT_EQ(replies[2].value.toInt(), 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
