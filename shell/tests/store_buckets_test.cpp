// Saved buckets in the database: ids never given twice, and secret keys
// sealed on disk, read as they were from older files, kept from a wrong key
// and asked for again when they no longer open.
#include <gtest/gtest.h>

#include <QByteArray>

#include <optional>
#include <string>

#include "store_database_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

TEST_F(DatabaseTest, BucketIdsCountUpAndAreNeverGivenTwice) {
    {
        Database db = open();
        EXPECT_EQ(*db.putBucket(bucket("one")), 1);
        EXPECT_EQ(*db.putBucket(bucket("two")), 2);
        ASSERT_TRUE(db.deleteBucket(2));
        EXPECT_EQ(*db.putBucket(bucket("three")), 3) << "the id of a deleted bucket came back";
        // An edited record keeps its id and replaces the stored one.
        Json edited = *db.getBucket(1);
        edited["bucketName"] = "one-renamed";
        EXPECT_EQ(*db.putBucket(edited), 1);
    }
    // The counter outlives the connection, also past the highest live id.
    Database db = open();
    ASSERT_TRUE(db.deleteBucket(3));
    EXPECT_EQ(*db.putBucket(bucket("four")), 4);

    const Json list = *db.listBuckets();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], 1);
    EXPECT_EQ(list[0]["bucketName"], "one-renamed");
    EXPECT_EQ(list[1]["id"], 4);
    EXPECT_EQ(list[1]["bucketName"], "four");
    EXPECT_EQ(*db.getBucket(2), nullptr);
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

    const QByteArray disk = allBytesOnDisk();
    ASSERT_FALSE(disk.isEmpty());
    for (const std::string& s : {secret, second}) {
        const QByteArray plain = QByteArray::fromStdString(s);
        for (const QByteArray& form : {plain, plain.toBase64(), plain.toHex(), plain.toUpper(), plain.toPercentEncoding()})
            EXPECT_FALSE(disk.contains(form)) << "found " << form.toStdString() << " on disk";
    }
    const auto stored = rawColumn("SELECT record FROM buckets");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(Json::parse(stored[0])["secretKey"].contains("sealed")) << stored[0];
}

TEST_F(DatabaseTest, LegacyPlainSecretsAreReadUnchanged) {
    { Database db = open(); }
    rawExec(R"(INSERT INTO buckets (id, bucketName, record) VALUES (5, 'old', )"
            R"('{"id":5,"type":"r2","bucketName":"old","accountId":"a","accessKey":"k","secretKey":"plain-old-secret","customDomain":"","s3Api":""}'))");
    Database db = open();
    EXPECT_EQ((*db.getBucket(5))["secretKey"], "plain-old-secret");
    EXPECT_EQ((*db.listBuckets())[0]["secretKey"], "plain-old-secret");
}

TEST_F(DatabaseTest, WithoutTheRightKeySecretsReadEmptyAndAreNeverWrittenPlain) {
    { Database db = open(SecretBox(keyOf(1))); ASSERT_TRUE(db.putBucket(bucket("a", "sealed-under-key-one"))); }

    Database other = open(SecretBox(keyOf(2)));
    EXPECT_EQ((*other.getBucket(1))["secretKey"], "");
    EXPECT_EQ((*other.getBucket(1))["bucketName"], "a");

    Database keyless = open(std::nullopt);
    EXPECT_EQ((*keyless.listBuckets())[0]["secretKey"], "");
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
    rawExec(R"(UPDATE buckets SET record = json_set(record, '$.secretKey', 'legacy-plain') WHERE id = 2)");
    const std::string sealedBefore = rawColumn("SELECT json_extract(record, '$.secretKey.sealed') FROM buckets WHERE id = 1")[0];

    Database db = open(SecretBox(keyOf(2)));
    EXPECT_EQ(*db.markUnreadableSecrets(), 1);
    const Json lost = *db.getBucket(1);
    EXPECT_EQ(lost["secretKey"], "");
    EXPECT_EQ(lost["secretKeyUnreadable"], true);
    EXPECT_EQ((*db.listBuckets())[0], lost);
    EXPECT_FALSE((*db.getBucket(2)).contains("secretKeyUnreadable"));
    // The sealed text is kept, only marked: the old key may still turn up.
    EXPECT_EQ(rawColumn("SELECT json_extract(record, '$.secretKey.sealed') FROM buckets WHERE id = 1")[0], sealedBefore);
    EXPECT_EQ(rawColumn("SELECT json_extract(record, '$.secretKey.unreadable') FROM buckets WHERE id = 1")[0], "1");

    // Entered again: sealed under the new key, and the mark is gone, also from what the page sent back.
    Json entered = lost;
    entered["secretKey"] = "entered-again";
    ASSERT_TRUE(db.putBucket(entered));
    EXPECT_EQ(*db.markUnreadableSecrets(), 0);
    const Json fixed = *db.getBucket(1);
    EXPECT_EQ(fixed["secretKey"], "entered-again");
    EXPECT_FALSE(fixed.contains("secretKeyUnreadable")) << fixed.dump();
    EXPECT_EQ(rawColumn("SELECT record FROM buckets WHERE id = 1")[0].find("nreadable"), std::string::npos);

    Database keyless = open(std::nullopt);
    EXPECT_FALSE(keyless.markUnreadableSecrets().has_value());
}

}  // namespace
