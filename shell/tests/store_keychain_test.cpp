// The master key in the real system keychain, through QtKeychain and a Secret
// Service. Runs only inside the private D-Bus session with its own keyring
// that store_keychain_test.sh sets up, never against a developer's keychain.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

#include "store/master_key.hpp"

using namespace skiff::store;
using namespace std::chrono_literals;

namespace {

TEST(SystemKeychain, KeepsTheMasterKeyAcrossRuns) {
    if (qEnvironmentVariable("SKIFF_TEST_PRIVATE_KEYRING") != "1")
        GTEST_SKIP() << "needs the private keyring of store_keychain_test.sh";
    QTemporaryDir dir;
    SystemKeychain keychain;
    auto first = obtainMasterKey(dir.path(), std::nullopt, keychain, 10s);
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    EXPECT_EQ(first->source, KeySource::Keychain);
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("master.key")));

    auto again = obtainMasterKey(dir.path(), KeySource::Keychain, keychain, 10s);
    ASSERT_TRUE(again.has_value()) << again.error().toStdString();
    EXPECT_EQ(again->source, KeySource::Keychain);
    EXPECT_EQ(again->bytes, first->bytes);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
