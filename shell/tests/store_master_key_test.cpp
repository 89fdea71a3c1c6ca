// Where the master key comes from: the system keychain when one answers, a
// file only the user can read when none does, and never a long wait.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "store/master_key.hpp"

using namespace skiff::store;
using namespace std::chrono_literals;

namespace {

// A machine without a keychain service, as on a headless test machine.
struct NoKeychain : Keychain {
    // Unavailable comes back in a future that is already fulfilled, so the caller learns at once
    // that there is no service instead of running out its timeout.
    std::future<KeychainReply> read() override { return ready({KeychainReply::Unavailable, {}, "no service"}); }
    std::future<KeychainReply> write(const QByteArray&) override { return ready({KeychainReply::Unavailable, {}, "no service"}); }
    // The value is set before the local promise is destroyed, so the returned future keeps it. A
    // promise dropped without a value would leave a broken_promise error instead.
    static std::future<KeychainReply> ready(KeychainReply reply) {
        std::promise<KeychainReply> p;
        p.set_value(std::move(reply));
        return p.get_future();
    }
};

// A keychain service that takes calls and never answers them.
struct SilentKeychain : Keychain {
    // Unanswered promises are kept alive here on purpose. Destroying one would make its future
    // ready with an error, and that would count as an answer.
    std::vector<std::promise<KeychainReply>> pending;
    std::future<KeychainReply> read() override { return pending.emplace_back().get_future(); }
    std::future<KeychainReply> write(const QByteArray&) override { return pending.emplace_back().get_future(); }
};

struct MasterKeyTest : ::testing::Test {
    QTemporaryDir dir;
    QString keyFile() const { return QDir(dir.path()).filePath("master.key"); }
};

TEST_F(MasterKeyTest, WithoutAKeychainAFileOnlyTheUserCanReadHoldsTheKey) {
    NoKeychain none;
    // nullopt means no source has been recorded yet, so the choice between keychain and file is
    // still open.
    auto first = obtainMasterKey(dir.path(), std::nullopt, none, 1s);
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    EXPECT_EQ(first->source, KeySource::File);

    struct stat info {};
    ASSERT_EQ(::stat(keyFile().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    EXPECT_FALSE(QFile::exists(keyFile() + ".new"));

    // Later runs use the same key, whatever the keychain says by then.
    for (auto recorded : {std::optional<KeySource>(), std::optional(KeySource::File)}) {
        // With nothing recorded, the existing file must still be found and reused. A freshly made
        // key would differ from first->bytes.
        auto again = obtainMasterKey(dir.path(), recorded, none, 1s);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->bytes, first->bytes);
        EXPECT_EQ(again->source, KeySource::File);
    }
}

TEST_F(MasterKeyTest, AKeychainThatNeverAnswersDoesNotHoldUpTheStart) {
    SilentKeychain silent;
    // The promise is never fulfilled, so only the 200 ms limit can end the wait and let the file
    // take over.
    auto key = obtainMasterKey(dir.path(), std::nullopt, silent, 200ms);
    ASSERT_TRUE(key.has_value()) << key.error().toStdString();
    EXPECT_EQ(key->source, KeySource::File);
    EXPECT_TRUE(QFile::exists(keyFile()));
}

TEST_F(MasterKeyTest, AKeyKeptInTheKeychainIsNotReplacedWhileTheKeychainIsAway) {
    for (bool silent : {false, true}) {
        NoKeychain none;
        SilentKeychain quiet;
        // The cast gives both branches the common type Keychain&. The two structs are siblings,
        // and neither converts to the other.
        Keychain& keychain = silent ? static_cast<Keychain&>(quiet) : none;
        // The recorded source is what differs from the tests above: with Keychain recorded,
        // falling back to a file is an error, whether the service refuses at once or stays silent.
        auto key = obtainMasterKey(dir.path(), KeySource::Keychain, keychain, 200ms);
        ASSERT_FALSE(key.has_value());
        EXPECT_TRUE(key.error().contains("unavailable")) << key.error().toStdString();
        EXPECT_FALSE(QFile::exists(keyFile())) << "a new key would strand the sealed secrets";
    }
}

TEST_F(MasterKeyTest, AKeyFileWithoutA32ByteKeyIsSetAsideAndReplaced) {
    NoKeychain none;
    // The lengths are 5, 0 and 33 bytes: too short, empty, and one byte too long, so a longer file
    // must not simply be cut to 32.
    for (const QByteArray& damaged : {QByteArray("short"), QByteArray(), QByteArray(33, 'x')}) {
        QFile::remove(keyFile());
        QFile::remove(keyFile() + ".damaged");
        // Each round needs this name free, because the damaged file is expected to land exactly
        // there. On the first round there is nothing to remove, and the result is ignored.
        QFile::remove(keyFile() + ".damaged-2");
        // An earlier damaged copy is never overwritten either.
        QFile earlier(keyFile() + ".damaged");
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        QFile file(keyFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();

        auto key = obtainMasterKey(dir.path(), KeySource::File, none, 1s);
        ASSERT_TRUE(key.has_value()) << key.error().toStdString();
        EXPECT_EQ(key->source, KeySource::File);
        // The name ending in .damaged is taken by the earlier copy, so the next one gets the
        // suffix -2.
        EXPECT_EQ(key->damagedCopy, keyFile() + ".damaged-2");
        QFile copy(key->damagedCopy);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), damaged);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), "earlier");
        earlier.close();

        struct stat info {};
        ASSERT_EQ(::stat(keyFile().toLocal8Bit().constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 32);
        // The new key is the key from then on.
        auto again = obtainMasterKey(dir.path(), KeySource::File, none, 1s);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->bytes, key->bytes);
        // Only the run that set a file aside reports a copy. This one found a good key.
        EXPECT_TRUE(again->damagedCopy.isEmpty());
    }
}

}  // namespace
