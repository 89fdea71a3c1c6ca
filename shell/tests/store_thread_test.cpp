// The store as the pages reach it: operations run on the store's own thread,
// answer in the order asked, and what was asked before closing still lands.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "store/database.hpp"
#include "store/master_key.hpp"
#include "store/store.hpp"
#include "store/upload_journal.hpp"

using namespace skiff::store;
using namespace std::chrono_literals;

namespace {

// Answers each request immediately with Unavailable, so tests that use it get a store whose master
// key lives in a file in the folder.
struct NoKeychain : Keychain {
    // A value set before the future is handed out makes it ready from the start, and it stays
    // readable after the promise is destroyed.
    static std::future<KeychainReply> none() {
        std::promise<KeychainReply> p;
        p.set_value({KeychainReply::Unavailable, {}, "no service"});
        return p.get_future();
    }
    std::future<KeychainReply> read() override { return none(); }
    std::future<KeychainReply> write(const QByteArray&) override { return none(); }
};

// A keychain service that answers only when the test lets it.
struct GatedKeychain : Keychain {
    // The order of these two members matters, since gate is initialised from answer. Being shared,
    // the future can be waited on by several reads at the same time.
    std::promise<KeychainReply> answer;
    std::shared_future<KeychainReply> gate = answer.get_future().share();
    // Returns straight away with a future that becomes ready when the test sets the answer. The
    // task holds its own copy of the gate and does not reach back into this object.
    std::future<KeychainReply> read() override {
        return std::async(std::launch::async, [gate = gate] { return gate.get(); });
    }
    std::future<KeychainReply> write(const QByteArray&) override { return read(); }
};

// One answer as the page would get it. When ok is false, value is the text of the error.
struct Reply {
    int callId;
    bool ok;
    QJsonValue value;
};

// Stores made in a test body are local to it and so go before these members, which they use
// through the keychain pointer and the reply handler.
struct StoreTest : ::testing::Test {
    QTemporaryDir dir;
    NoKeychain keychain;
    std::vector<Reply> replies;

    // Connects the handler before returning, so no answer can come before someone is listening.
    std::unique_ptr<Store> makeStore(const QString& folder) {
        auto store = std::make_unique<Store>(Store::Options{folder, &keychain});
        QObject::connect(store.get(), &Store::replied, [this](int id, bool ok, const QString& json) {
            // An answer may be a bare number, text or null, which Qt does not take as a whole
            // document. Wrapped, null becomes [null], and its first element is the value wanted.
            replies.push_back({id, ok, QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0)});
        });
        return store;
    }

    // Lets the event loop deliver replies until the condition holds or ten seconds have passed.
    // The result is the condition itself, so callers assert on it before they index into replies.
    bool pumpUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
};

// Linux lists each thread of a process under /proc/self/task, with its name in comm. A thread that
// ends between the listing and the open is passed over.
QString threadNames() {
    QString names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly)) names += QString::fromUtf8(comm.readAll());
    }
    return names;
}

// Reads and writes of one record alternate without waiting for any answer, so a read that overtook
// a write, or fell behind one, would show the wrong round.
TEST_F(StoreTest, OperationsAnswerInTheOrderAskedAndReadsSeeEarlierWrites) {
    auto store = makeStore(dir.path());

    constexpr int kRounds = 40;
    int id = 0;
    for (int i = 0; i < kRounds; ++i) {
        // Round i asks for a read with id 2i+1 and then a write with id 2i+2. After 40 rounds and
        // the last read the id stands at 81.
        store->invoke(++id, "settings.get", "{}");
        store->invoke(++id, "settings.put", QString(R"({"record":{"id":1,"round":%1}})").arg(i));
    }
    // Empty arguments have to be accepted just like an empty object, since this call must succeed
    // like the others.
    store->invoke(++id, "settings.get", "");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == static_cast<size_t>(id); }));
    // Asked while the store is still open, because its thread has to be running to be listed.
    EXPECT_TRUE(threadNames().contains("skiff-store")) << threadNames().toStdString();

    for (int i = 0; i < id; ++i) {
        ASSERT_EQ(replies[i].callId, i + 1);
        ASSERT_TRUE(replies[i].ok) << replies[i].value.toString().toStdString();
    }
    // Each read sees the write asked for just before it, and nothing later.
    EXPECT_TRUE(replies[0].value.isNull());
    // The reply at index 2i is the read made after the write of round i-1. The last one, at index
    // 80, must therefore show round 39.
    for (int i = 1; i <= kRounds; ++i) EXPECT_EQ(replies[2 * i].value["round"].toInt(), i - 1);
}

// The arguments of one call arrive in pieces ahead of the call itself. What counts for the order
// is when invokeStaged is made, not when the pieces were handed over.
TEST_F(StoreTest, StagedArgumentsTakeTheirPlaceInTheOrderOfTheCallThatTakesThem) {
    auto store = makeStore(dir.path());
    // Staged, then overtaken by a write asked for before the staged call is made.
    store->stage(1, R"({"entries":[{"record":{"fileId":"a","timestamp":1,"status":"success"}},)");
    // Neither piece is JSON by itself. They are cut between two entries and make sense only when
    // joined in the order staged.
    store->stage(1, R"({"record":{"fileId":"b","timestamp":2,"status":"success"}}]})");
    // Writes the same fileId as the staged batch, with a later time and another status, so the
    // final state of a tells which write came last.
    store->invoke(2, "history.put", R"({"record":{"fileId":"a","timestamp":5,"status":"cancelled"}})");
    store->invokeStaged(1, "history.putMany");
    store->invoke(3, "history.page", R"({"skip":0,"take":5})");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; }));
    for (const Reply& reply : replies) ASSERT_TRUE(reply.ok) << reply.callId;
    EXPECT_EQ(replies[0].callId, 2);
    EXPECT_EQ(replies[1].callId, 1);
    const QJsonArray page = replies[2].value.toArray();
    ASSERT_EQ(page.size(), 2);
    // Newest first: b has time 2 and a has gone back to time 1. Had the direct write landed last,
    // a would have time 5 and stand first.
    EXPECT_EQ(page[0]["fileId"].toString(), "b");
    EXPECT_EQ(page[1]["fileId"].toString(), "a");
    EXPECT_EQ(page[1]["status"].toString(), "success") << "the staged write came after the direct one";
}

// Asks for a hundred writes and closes at once, then counts the rows through a database opened
// separately, so the count comes from the file and not from replies.
TEST_F(StoreTest, FinishingLandsEveryWriteAskedForBefore) {
    {
        auto store = makeStore(dir.path());
        // The argument i fills both places marked %1, so each row has its own fileId and none
        // replaces another.
        for (int i = 0; i < 100; ++i)
            store->invoke(i, "history.put",
                          QString(R"({"record":{"fileId":"f%1","filename":"a","url":"u","status":"success","timestamp":%1}})").arg(i));
        store->finish();  // no event loop ran: nothing has been answered yet
    }
    auto db = Database::open(QDir(dir.path()).filePath(kDatabaseFileName).toStdString());
    ASSERT_TRUE(db.has_value());
    EXPECT_EQ(*db->countHistory(), 100);
}

// The store that saved the secret is gone before the next one starts, so reading it back needs the
// key file and the sealed record together.
TEST_F(StoreTest, SecretsSurviveARestartSealedUnderTheSameKey) {
    {
        auto store = makeStore(dir.path());
        store->invoke(1, "buckets.put", R"({"record":{"type":"r2","bucketName":"b","secretKey":"restart-secret"}})");
        ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
        EXPECT_EQ(replies[0].value.toInt(), 1);
    }
    // The wait below counts replies, so the one left from the first store has to go.
    replies.clear();
    auto store = makeStore(dir.path());
    store->invoke(2, "buckets.get", R"({"id":1})");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0].value["secretKey"].toString(), "restart-secret");
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("master.key")));
}

// Losing the key must cost only the secrets: the bucket stays listed, says that its secret is
// unreadable, and accepts a new one.
TEST_F(StoreTest, AfterTheKeyFileIsDamagedSecretsAreAskedForAgainAndNewOnesSaveAndReadBack) {
    const QString keyFile = QDir(dir.path()).filePath("master.key");
    struct Damage {
        const char* what;
        QByteArray bytes;
    };
    // One damage changes the length of the key file and the other keeps 32 bytes with other
    // contents, so the two have to be noticed in different ways.
    for (const Damage& damage : {Damage{"wrong length", "not a key"}, Damage{"wrong bytes", QByteArray(32, '\x5a')}}) {
        SCOPED_TRACE(damage.what);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        // Opens a new store for each operation, which forces the key to be read from disk each
        // time, and finishes it so that the file can be overwritten or read by the next step.
        const auto ask = [&](const QString& operation, const QString& args) {
            replies.clear();
            auto store = makeStore(dir.path());
            store->invoke(1, operation, args);
            EXPECT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
            store->finish();
            // A missing reply turns into one with ok false and call id 0, so a timeout fails the
            // checks without reading an empty list.
            return replies.empty() ? Reply{} : replies[0];
        };
        ASSERT_TRUE(ask("buckets.put", R"({"record":{"type":"r2","bucketName":"b","secretKey":"before-damage"}})").ok);
        QFile file(keyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage.bytes);
        file.close();

        const Reply lost = ask("buckets.get", R"({"id":1})");
        ASSERT_TRUE(lost.ok);
        // The secret is given as empty text beside the flag, so whoever reads the bucket can tell
        // a lost secret from one that was never set.
        EXPECT_EQ(lost.value["secretKey"].toString(), "");
        EXPECT_TRUE(lost.value["secretKeyUnreadable"].toBool());
        EXPECT_EQ(lost.value["bucketName"].toString(), "b");

        // The record carries id 1, so it replaces the damaged bucket, and it still has the flag
        // that the read gave out. The last check makes sure the flag was dropped on saving.
        const Reply saved = ask("buckets.put",
                                R"({"record":{"id":1,"type":"r2","bucketName":"b","secretKey":"entered-again","secretKeyUnreadable":true}})");
        ASSERT_TRUE(saved.ok) << saved.value.toString().toStdString();
        const Reply back = ask("buckets.get", R"({"id":1})");
        EXPECT_EQ(back.value["secretKey"].toString(), "entered-again");
        EXPECT_FALSE(back.value.toObject().contains("secretKeyUnreadable"));
    }
}

// Checks the modes twice, once for files the store creates and once for files that already exist
// with wider modes.
TEST_F(StoreTest, TheDataFolderAndTheDatabaseFilesAreTheUsersAlone) {
    // The mask 07777 leaves the permission bits along with the set-id and sticky bits, and -1
    // stands for a file that is not there.
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
    };
    // Set explicitly so that the outcome does not depend on the mask of whoever runs the tests. It
    // would give 0755 and 0644 if the store did nothing.
    const mode_t before = ::umask(022);
    const QString folder = QDir(dir.path()).filePath("share/Skiff");
    const QString database = QDir(folder).filePath(kDatabaseFileName);
    // Waits for the write to be answered before looking, since the files are sure to exist only
    // then, and looks before finish because closing may remove the side files.
    const auto writeAndLook = [&] {
        replies.clear();
        auto store = makeStore(folder);
        store->invoke(1, "history.put", R"({"record":{"fileId":"f","status":"success","timestamp":1}})");
        EXPECT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
        // While the store is open, so that SQLite's -wal and -shm files are there.
        std::vector<int> modes;
        for (const QString& path : {folder, database, database + "-wal", database + "-shm"}) modes.push_back(modeOf(path));
        store->finish();
        return modes;
    };
    EXPECT_EQ(writeAndLook(), (std::vector<int>{0700, 0600, 0600, 0600})) << "a fresh profile";

    // An older run left everything open to others; a database connection
    // keeps the -wal and -shm files there meanwhile.
    sqlite3* older = nullptr;
    // SQLite removes the -wal and -shm files when the last connection closes. This one stays open
    // until both looks are over, so the files the store meets are the ones given mode 0644 here.
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &older), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(older, "PRAGMA journal_mode=WAL; SELECT count(*) FROM history;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const QString& path : {database, database + "-wal", database + "-shm"})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The folder goes from 0755 to 0700 and the three files from 0644 to 0600, with the older
    // connection still open.
    EXPECT_EQ(writeAndLook(), (std::vector<int>{0700, 0600, 0600, 0600})) << "an old profile";
    sqlite3_close(older);
    ::umask(before);
}

// The locale is checked in both ways the store can come to know it: from a record written while it
// runs, and from one already in the file when it starts.
TEST_F(StoreTest, TheShellLearnsTheLanguageFromTheSettingsRecordWrittenOrFound) {
    {
        auto store = makeStore(dir.path());
        // Nothing has been stored in this folder yet, so the locale is empty.
        EXPECT_EQ(store->locale(), "");
        store->invoke(1, "settings.put", R"({"record":{"id":1,"locale":"zh"}})");
        // A second write with another language makes sure that the locale follows each write and
        // does not stop at the first.
        store->invoke(2, "settings.put", R"({"record":{"id":1,"locale":"en"}})");
        ASSERT_TRUE(pumpUntil([&] { return replies.size() == 2; }));
        EXPECT_EQ(store->locale(), "en");
    }
    replies.clear();
    auto store = makeStore(dir.path());
    // Any answered call will do here, as it shows that the database has been opened. It is
    // deliberately not a settings call, so the language must have been picked up without one.
    store->invoke(3, "history.count", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(store->locale(), "en");
}

// The page's record and the shell's report can describe the same upload. The page's record holds
// more, here a bucketId, so the report may only fill a gap.
TEST_F(StoreTest, FinalReportsTheShellKeepsLandAfterThePagesWritesWithoutReplacingThem) {
    const QString pageWrote = R"({"fileId":"same","status":"success","timestamp":5,"bucketId":2})";
    {
        auto store = makeStore(dir.path());
        store->invoke(1, "history.put", QString(R"({"record":%1})").arg(pageWrote));
        // The three entries are one already written by the page, one known only to the shell, and
        // one that is not JSON. The last must be skipped without holding up the others.
        store->keepHistory({R"({"fileId":"same","status":"success","timestamp":5})",
                            R"({"fileId":"only-kept","status":"cancelled","timestamp":6})", "not json"});
        store->finish();
    }
    auto db = Database::open(QDir(dir.path()).filePath(kDatabaseFileName).toStdString());
    ASSERT_TRUE(db.has_value());
    const Json page = *db->historyPage(0, 10);
    ASSERT_EQ(page.size(), 2u) << page.dump();
    EXPECT_EQ(page[0]["fileId"], "only-kept");
    // The whole record is compared, so a bucketId lost to the shorter report would show.
    EXPECT_EQ(page[1], Json::parse(pageWrote.toStdString()));
}

// Settings and history need no key and must be answered while the keychain is silent, whereas a
// bucket holds a secret and has to wait.
TEST_F(StoreTest, OnlyBucketOperationsWaitForTheMasterKey) {
    GatedKeychain gated;
    // Needs the gated keychain, so it does not go through makeStore and connects the reply handler
    // itself.
    auto store = std::make_unique<Store>(Store::Options{dir.path(), &gated, 20s});
    QObject::connect(store.get(), &Store::replied, [this](int id, bool ok, const QString& json) {
        replies.push_back({id, ok, QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0)});
    });
    store->invoke(1, "settings.put", R"({"record":{"locale":"zh"}})");
    store->invoke(2, "settings.get", "{}");
    store->invoke(3, "history.count", "{}");
    // Waiting for the keychain would make this fail after ten seconds, as the gate is still shut.
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; })) << "settings and history waited for the keychain";
    EXPECT_EQ(replies[1].value["locale"].toString(), "zh");

    store->invoke(4, "buckets.put", R"({"record":{"type":"r2","bucketName":"b","secretKey":"gated-secret"}})");
    // Asked after the bucket write and so answered after it, even though counting history needs no
    // key.
    store->invoke(5, "history.count", "{}");
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Still the three replies from before, so neither the bucket write nor the count behind it was
    // answered early.
    EXPECT_EQ(replies.size(), 3u) << "a bucket was written before the key was known";

    // The answer is that no keychain can be used, so the store must go on with a key file and then
    // answer calls 4 and 5 in that order.
    gated.answer.set_value({KeychainReply::Unavailable, {}, "no service"});
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 5; }));
    EXPECT_EQ(replies[3].callId, 4);
    EXPECT_TRUE(replies[3].ok) << replies[3].value.toString().toStdString();
    EXPECT_EQ(replies[4].callId, 5);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("master.key")));
    store->finish();
}

// An ordinary file stands where a parent folder would have to be, so the data folder cannot be
// made whatever rights the user has.
TEST_F(StoreTest, AnUnusableFolderAnswersEveryCallWithItsReason) {
    const QString blocked = QDir(dir.path()).filePath("not-a-folder");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    auto store = makeStore(blocked + "/Skiff");
    store->invoke(1, "history.count", "{}");
    store->invoke(2, "settings.get", "{}");
    // These arguments are wrong as well, but the reply must still name the database that cannot be
    // opened, the same reason as for the other two calls.
    store->invoke(3, "settings.put", "not json");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; }));
    for (const Reply& r : replies) {
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.value.toString().contains("cannot be opened")) << r.value.toString().toStdString();
    }
}

// Each bad call gets its own reply with ok false and a text that names the trouble. The good call
// after them shows that the store goes on working.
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

// Journal calls send no reply of their own, so the list asked for last is the only one. It runs
// after them on the same thread and so sees all they wrote.
TEST_F(StoreTest, TheUploadJournalWritesOnTheStoreThreadInTheOrderCalled) {
    auto store = makeStore(dir.path());
    StoreJournal journal(*store);
    skiff::transfer::JournalRecord record{"f1", 4, "dir/f.bin", "/data/f.bin", 15728640, "1700000000000000001",
                                          5242880, "upload-1"};
    journal.started(record);
    journal.partDone("f1", 1, "\"e1\"");
    journal.partDone("f1", 2, "\"e2\"");
    record.fileId = "f2";
    // The second upload is started and then ended, which must take its record away again and leave
    // only f1 in the list.
    journal.started(record);
    journal.ended("f2");
    store->invoke(1, "uploads.list", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    ASSERT_TRUE(replies[0].ok);
    const QJsonArray uploads = replies[0].value.toArray();
    ASSERT_EQ(uploads.size(), 1);
    const QJsonValue stored = uploads.at(0);
    EXPECT_EQ(stored["fileId"].toString(), "f1");
    EXPECT_EQ(stored["bucketId"].toInt(), 4);
    EXPECT_EQ(stored["path"].toString(), "/data/f.bin");
    // Compared as a double because that is how Qt holds JSON numbers.
    EXPECT_EQ(stored["size"].toDouble(), 15728640.0);
    // Kept as text because a double is exact for whole numbers only up to 2 to the power 53, about
    // 9.0e15, and this value of about 1.7e18 would lose its last digits.
    EXPECT_EQ(stored["modified"].toString(), "1700000000000000001");
    EXPECT_EQ(stored["uploadId"].toString(), "upload-1");
    EXPECT_EQ(stored["parts"].toArray().size(), 2);
    EXPECT_EQ(stored["parts"][1]["etag"].toString(), "\"e2\"");
    // Nothing secret is kept: the bucket is named by its id only.
    EXPECT_FALSE(stored.toObject().contains("secretKey"));
    EXPECT_FALSE(stored.toObject().contains("accessKey"));
}

// The record is written before the create is sent, without an upload id; the
// create's answer gives it one. Records are what uploadIdsFor reads, by key.
TEST_F(StoreTest, AnIntendedUploadIsRecordedBeforeItHasAnId) {
    // One record is changed step by step and written under three ids: f1 is only intended, f2 is
    // intended and then started, and f3 is started under another key.
    auto store = makeStore(dir.path());
    StoreJournal journal(*store);
    using Instant = std::chrono::sys_time<std::chrono::milliseconds>;
    // The upload id is empty because there is none yet, and the instant has a fraction of a
    // second, 250 ms, to show that milliseconds are kept.
    skiff::transfer::JournalRecord record{"f1", 4, "dir/f.bin", "/data/f.bin", 15728640, "1", 5242880, "",
                                          Instant(std::chrono::milliseconds(1'700'000'000'250))};
    journal.intended(record);
    record.fileId = "f2";
    journal.intended(record);
    record.uploadId = "upload-2";
    // Uses the same fileId as the intended record before it, so it fills in that record and does
    // not add another. The list below has three entries, not four.
    journal.started(record);
    record.fileId = "f3";
    record.key = "dir/other.bin";
    record.uploadId = "upload-3";
    journal.started(record);
    // Both f1 and f2 have this key, but f1 has no upload id and adds nothing to the set, while f3
    // has an id but another key.
    EXPECT_EQ(journal.uploadIdsFor("dir/f.bin"), (std::set<std::string>{"upload-2"}));
    EXPECT_EQ(journal.uploadIdsFor("dir/none.bin"), std::set<std::string>{});
    store->invoke(1, "uploads.list", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    const QJsonArray uploads = replies[0].value.toArray();
    ASSERT_EQ(uploads.size(), 3);
    EXPECT_EQ(uploads.at(0)["fileId"].toString(), "f1");
    // The id is stored as null and not as empty text. Qt calls a member that is absent undefined,
    // not null, so this also shows that the member is there.
    EXPECT_TRUE(uploads.at(0)["uploadId"].isNull());
    EXPECT_EQ(uploads.at(0)["intended"].toDouble(), 1'700'000'000'250.0);
    EXPECT_EQ(uploads.at(0)["key"].toString(), "dir/f.bin");
    EXPECT_EQ(uploads.at(1)["uploadId"].toString(), "upload-2");
    // Starting the upload has not lost the instant at which it was intended.
    EXPECT_EQ(uploads.at(1)["intended"].toDouble(), 1'700'000'000'250.0);
}

// Two uploads are started and only one is marked, so the test shows both what marking changes and
// that the other record is left alone.
TEST_F(StoreTest, AnUploadWhoseAbortFailedStaysMarkedToBeDiscarded) {
    auto store = makeStore(dir.path());
    StoreJournal journal(*store);
    const skiff::transfer::JournalRecord kept{"kept", 4, "k.bin", "/data/k.bin", 15728640, "1", 5242880, "upload-k"};
    skiff::transfer::JournalRecord marked = kept;
    marked.fileId = "marked";
    marked.uploadId = "upload-m";
    journal.started(kept);
    journal.started(marked);
    // Gives the marked upload a part, so that the empty list of parts at the end shows it was
    // removed.
    journal.partDone("marked", 1, "\"e1\"");
    journal.toDiscard(marked);
    store->invoke(1, "uploads.list", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    ASSERT_TRUE(replies[0].ok);
    const QJsonArray uploads = replies[0].value.toArray();
    ASSERT_EQ(uploads.size(), 2);
    // The member has to be absent, not merely false, for an upload that is to be resumed.
    EXPECT_FALSE(uploads.at(0).toObject().contains("discard")) << "a record to resume, as earlier versions wrote them";
    EXPECT_EQ(uploads.at(1)["fileId"].toString(), "marked");
    // The upload id must survive the marking, since without it the upload could not be aborted
    // later.
    EXPECT_EQ(uploads.at(1)["uploadId"].toString(), "upload-m");
    EXPECT_TRUE(uploads.at(1)["discard"].toBool());
    EXPECT_TRUE(uploads.at(1)["parts"].toArray().isEmpty()) << "its parts are no longer needed";
}

}  // namespace

// The tests bring their own main because replies are delivered by processEvents, which needs a
// QCoreApplication that lives as long as the tests run.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
