// The upload journal the engine writes through: on the store's thread, in
// the order called, with nothing secret kept, and an upload whose abort
// failed marked to be discarded.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <chrono>
#include <set>
#include <string>

#include "store/upload_journal.hpp"
#include "store_thread_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

// The journal calls give no reply of their own, so the test sends uploads.list after them and
// reads what the store holds by then. The order matters to the result: were ended("f2") to run
// before the second started, f2 would still be listed and the count would be 2.
TEST_F(StoreTest, TheUploadJournalWritesOnTheStoreThreadInTheOrderCalled) {
    auto store = makeStore(dir.path());
    StoreJournal journal(*store);
    skiff::transfer::JournalRecord record{"f1", 4, "dir/f.bin", "/data/f.bin", 15728640, "1700000000000000001",
                                          5242880, "upload-1"};
    journal.started(record);
    journal.partDone("f1", 1, "\"e1\"");
    journal.partDone("f1", 2, "\"e2\"");
    // Only the file id changes, so f1 and f2 share path, key and upload id. Ending f2 must
    // therefore pick its record by file id alone.
    record.fileId = "f2";
    journal.started(record);
    journal.ended("f2");
    store->invoke(1, "uploads.list", "{}");
    // The reply arrives later, so replies[0] may be read only after this has held.
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    ASSERT_TRUE(replies[0].ok);
    const QJsonArray uploads = replies[0].value.toArray();
    ASSERT_EQ(uploads.size(), 1);
    const QJsonValue stored = uploads.at(0);
    EXPECT_EQ(stored["fileId"].toString(), "f1");
    EXPECT_EQ(stored["bucketId"].toInt(), 4);
    EXPECT_EQ(stored["path"].toString(), "/data/f.bin");
    EXPECT_EQ(stored["size"].toDouble(), 15728640.0);
    // Kept as text because a JSON number read as a double cannot hold it: above 2^53 the last
    // digits are rounded, and 1700000000000000001 would come back as 1700000000000000000.
    EXPECT_EQ(stored["modified"].toString(), "1700000000000000001");
    EXPECT_EQ(stored["uploadId"].toString(), "upload-1");
    EXPECT_EQ(stored["parts"].toArray().size(), 2);
    // Index 1 is part number 2. The quotes belong to the ETag and must come back with it.
    EXPECT_EQ(stored["parts"][1]["etag"].toString(), "\"e2\"");
    // Nothing secret is kept: the bucket is named by its id only.
    EXPECT_FALSE(stored.toObject().contains("secretKey"));
    EXPECT_FALSE(stored.toObject().contains("accessKey"));
}

// The record is written before the create is sent, without an upload id; the
// create's answer gives it one. Records are what uploadIdsFor reads, by key.
TEST_F(StoreTest, AnIntendedUploadIsRecordedBeforeItHasAnId) {
    auto store = makeStore(dir.path());
    StoreJournal journal(*store);
    using Instant = std::chrono::sys_time<std::chrono::milliseconds>;
    // The empty string is the upload id still to come; the last field is the time the upload was
    // intended.
    skiff::transfer::JournalRecord record{"f1", 4, "dir/f.bin", "/data/f.bin", 15728640, "1", 5242880, "",
                                          Instant(std::chrono::milliseconds(1'700'000'000'250))};
    journal.intended(record);
    record.fileId = "f2";
    journal.intended(record);
    record.uploadId = "upload-2";
    // f2 is already recorded as intended, so this must fill in its id rather than add a record:
    // four journal calls leave three records.
    journal.started(record);
    record.fileId = "f3";
    record.key = "dir/other.bin";
    record.uploadId = "upload-3";
    journal.started(record);
    // f1 has the same key but no upload id yet, so it adds nothing, and f3 lies under another key.
    // The answer must already reflect the calls made just before.
    EXPECT_EQ(journal.uploadIdsFor("dir/f.bin"), (std::set<std::string>{"upload-2"}));
    EXPECT_EQ(journal.uploadIdsFor("dir/none.bin"), std::set<std::string>{});
    store->invoke(1, "uploads.list", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    const QJsonArray uploads = replies[0].value.toArray();
    ASSERT_EQ(uploads.size(), 3);
    EXPECT_EQ(uploads.at(0)["fileId"].toString(), "f1");
    // isNull is false for a key that is absent, so the record has to carry uploadId as an explicit
    // null, not leave it out.
    EXPECT_TRUE(uploads.at(0)["uploadId"].isNull());
    // The odd 250 ms shows that the time is kept to the millisecond and not cut to whole seconds.
    EXPECT_EQ(uploads.at(0)["intended"].toDouble(), 1'700'000'000'250.0);
    EXPECT_EQ(uploads.at(0)["key"].toString(), "dir/f.bin");
    EXPECT_EQ(uploads.at(1)["uploadId"].toString(), "upload-2");
    EXPECT_EQ(uploads.at(1)["intended"].toDouble(), 1'700'000'000'250.0);
}

TEST_F(StoreTest, AnUploadWhoseAbortFailedStaysMarkedToBeDiscarded) {
    auto store = makeStore(dir.path());
    StoreJournal journal(*store);
    const skiff::transfer::JournalRecord kept{"kept", 4, "k.bin", "/data/k.bin", 15728640, "1", 5242880, "upload-k"};
    skiff::transfer::JournalRecord marked = kept;
    marked.fileId = "marked";
    marked.uploadId = "upload-m";
    journal.started(kept);
    journal.started(marked);
    // Gives the marked upload a part, so that the empty list checked at the end proves toDiscard
    // cleared it.
    journal.partDone("marked", 1, "\"e1\"");
    journal.toDiscard(marked);
    store->invoke(1, "uploads.list", "{}");
    ASSERT_TRUE(pumpUntil([&] { return replies.size() == 1; }));
    ASSERT_TRUE(replies[0].ok);
    const QJsonArray uploads = replies[0].value.toArray();
    // Marking keeps the record in the list, unlike ended, since its upload id is still needed to
    // discard the upload.
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_FALSE(uploads.at(0).toObject().contains("discard")) << "a record to resume, as earlier versions wrote them";
    EXPECT_EQ(uploads.at(1)["fileId"].toString(), "marked");
    EXPECT_EQ(uploads.at(1)["uploadId"].toString(), "upload-m");
    EXPECT_TRUE(uploads.at(1)["discard"].toBool());
    EXPECT_TRUE(uploads.at(1)["parts"].toArray().isEmpty()) << "its parts are no longer needed";
}

}  // namespace
