// The store's secrets through its thread: sealed under the same key across a
// restart, asked for again after the key file is damaged, bucket operations
// alone waiting for the master key, and a data folder and database files
// that other users cannot read.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>

#include <sqlite3.h>
#include <sys/stat.h>

#include <future>
#include <vector>

#include "store/database.hpp"
#include "store_thread_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;
using namespace std::chrono_literals;

namespace {

// A keychain service that answers only when the test lets it.
struct GatedKeychain : Keychain {
    // Must be declared before gate, whose initialiser takes the future from it, and a promise
    // gives out its future only once.
    std::promise<KeychainReply> answer;
    std::shared_future<KeychainReply> gate = answer.get_future().share();
    // The waiting happens on a thread of its own, so the call returns at once and only the future
    // it gives is held back. Each call copies the shared future, so one answer releases all of
    // them.
    std::future<KeychainReply> read() override {
        return std::async(std::launch::async, [gate = gate] { return gate.get(); });
    }
    std::future<KeychainReply> write(const QByteArray&) override { return read(); }
};

// The first store is destroyed at the end of its block, so the second must take both the key and
// the sealed record from disk.
TEST_F(StoreTest, SecretsSurviveARestartSealedUnderTheSameKey) {
    {
        auto store = makeStore(dir.path());
        store->invoke(1, "buckets.put", R"({"record":{"type":"r2","bucketName":"b","secretKey":"restart-secret"}})");
        ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
        EXPECT_EQ(replies[0].value.toInt(), 1);
    }
    // Without this the old reply would satisfy the next wait at once, and the checks would read
    // the wrong answer.
    replies.clear();
    auto store = makeStore(dir.path());
    store->invoke(2, "buckets.get", R"({"id":1})");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(replies[0].value["secretKey"].toString(), "restart-secret");
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("master.key")));
}

// Each kind of damage goes through the same steps: save a secret, overwrite the key file, read the
// bucket, enter the secret again and read it back.
TEST_F(StoreTest, AfterTheKeyFileIsDamagedSecretsAreAskedForAgainAndNewOnesSaveAndReadBack) {
    const QString keyFile = QDir(dir.path()).filePath("master.key");
    struct Damage {
        const char* what;
        QByteArray bytes;
    };
    // The first is nine bytes and can be told by its length. The second is 32 bytes long, so only
    // the failure to unseal the stored secret shows that it is the wrong key.
    for (const Damage& damage : {Damage{"wrong length", "not a key"}, Damage{"wrong bytes", QByteArray(32, '\x5a')}}) {
        SCOPED_TRACE(damage.what);
        // Starts each round with an empty folder, so that the bucket gets id 1 again and a new key
        // file is made.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        // Runs one operation on a store opened just for it and finished afterwards, so each step
        // reads the key file afresh and nothing remembered from the step before can hide the
        // damage.
        const auto ask = [&](const QString& operation, const QString& args) {
            replies.clear();
            auto store = makeStore(dir.path());
            store->invoke(1, operation, args);
            EXPECT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
            store->finish();
            // With no reply this gives a Reply whose ok is false, so the caller's check fails
            // instead of an index running past the end.
            return replies.empty() ? Reply{} : replies[0];
        };
        ASSERT_TRUE(ask("buckets.put", R"({"record":{"type":"r2","bucketName":"b","secretKey":"before-damage"}})").ok);
        QFile file(keyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damage.bytes);
        file.close();

        const Reply lost = ask("buckets.get", R"({"id":1})");
        // A secret that cannot be unsealed does not fail the read. The bucket comes back with an
        // empty secret and a flag, and its other fields are intact.
        ASSERT_TRUE(lost.ok);
        EXPECT_EQ(lost.value["secretKey"].toString(), "");
        EXPECT_TRUE(lost.value["secretKeyUnreadable"].toBool());
        EXPECT_EQ(lost.value["bucketName"].toString(), "b");

        // Sends the record back with the flag still set, as a page that edits what it was given
        // would. The flag must not be stored, or the new secret would go on being reported as
        // unreadable.
        const Reply saved = ask("buckets.put",
                                R"({"record":{"id":1,"type":"r2","bucketName":"b","secretKey":"entered-again","secretKeyUnreadable":true}})");
        ASSERT_TRUE(saved.ok) << saved.value.toString().toStdString();
        const Reply back = ask("buckets.get", R"({"id":1})");
        EXPECT_EQ(back.value["secretKey"].toString(), "entered-again");
        EXPECT_FALSE(back.value.toObject().contains("secretKeyUnreadable"));
    }
}

// The keychain is held shut while operations are asked for in two groups: first those that need no
// key, then a bucket write with a count behind it.
TEST_F(StoreTest, OnlyBucketOperationsWaitForTheMasterKey) {
    GatedKeychain gated;
    // Built by hand because makeStore passes the fixture's own keychain, which answers at once.
    // The gate is declared first so that it outlives the store.
    auto store = std::make_unique<Store>(Store::Options{dir.path(), &gated, 20s});
    QObject::connect(store.get(), &Store::replied, [this](int id, bool ok, const QString& json) {
        replies.push_back({id, ok, QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0)});
    });
    store->invoke(1, "settings.put", R"({"record":{"locale":"zh"}})");
    store->invoke(2, "settings.get", "{}");
    store->invoke(3, "history.count", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 3; })) << "settings and history waited for the keychain";
    EXPECT_EQ(replies[1].value["locale"].toString(), "zh");

    store->invoke(4, "buckets.put", R"({"record":{"type":"r2","bucketName":"b","secretKey":"gated-secret"}})");
    // The count needs no key itself, but answers come in the order asked, so it is held behind the
    // bucket write.
    store->invoke(5, "history.count", "{}");
    // Gives a wrong early answer 300 ms to turn up. A wait for a condition would not do, since the
    // point is that nothing happens.
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(replies.size(), 3u) << "a bucket was written before the key was known";

    // Opens the gate with the news that there is no keychain, after which the key goes to a file
    // and both held calls are answered.
    gated.answer.set_value({KeychainReply::Unavailable, {}, "no service"});
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 5; }));
    EXPECT_EQ(replies[3].callId, 4);
    EXPECT_TRUE(replies[3].ok) << replies[3].value.toString().toStdString();
    EXPECT_EQ(replies[4].callId, 5);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("master.key")));
    store->finish();
}

TEST_F(StoreTest, TheDataFolderAndTheDatabaseFilesAreTheUsersAlone) {
    // Keeps the permission bits and drops the file type. A missing file gives -1, which no
    // expected mode equals, so it shows up as a failure.
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
    };
    // Under this mask new folders would normally get 0755 and new files 0644, so the tighter modes
    // expected below can come only from the store. The mask belongs to the whole process and is
    // put back at the end.
    const mode_t before = ::umask(022);
    // Neither share nor Skiff exists yet, so the store has to make the whole path.
    const QString folder = QDir(dir.path()).filePath("share/Skiff");
    const QString database = QDir(folder).filePath(kDatabaseFileName);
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
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &older), SQLITE_OK);
    // Opening alone does not touch the file in SQLite. The read makes this connection take part in
    // the WAL, so the two side files exist for the chmod calls that follow.
    ASSERT_EQ(sqlite3_exec(older, "PRAGMA journal_mode=WAL; SELECT count(*) FROM history;", nullptr, nullptr, nullptr), SQLITE_OK);
    for (const QString& path : {database, database + "-wal", database + "-shm"})
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The files exist already this time, so the store must tighten the modes it finds and not only
    // set them on creation.
    EXPECT_EQ(writeAndLook(), (std::vector<int>{0700, 0600, 0600, 0600})) << "an old profile";
    sqlite3_close(older);
    ::umask(before);
}

}  // namespace
