// Multipart uploads journalled in the database: records and their parts
// across reopening, and an id started again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store_database_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

TEST_F(DatabaseTest, UploadRecordsAndTheirPartsSurviveReopening) {
    {
        Database db = open();
        ASSERT_TRUE(db.startUpload(uploadRecord("a", "u1")));
        ASSERT_TRUE(db.putUploadPart("a", 2, "\"e2\""));
        ASSERT_TRUE(db.putUploadPart("a", 1, "\"e1\""));
        ASSERT_TRUE(db.startUpload(uploadRecord("b", "u2")));
        ASSERT_TRUE(db.putUploadPart("b", 1, "\"x\""));
        ASSERT_TRUE(db.startUpload(uploadRecord("c", "u3")));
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

    EXPECT_EQ(*db.run("uploads.delete", Json{{"fileId", "a"}}), nullptr);
    EXPECT_EQ(*db.run("uploads.delete", Json{{"fileId", "c"}}), nullptr);
    EXPECT_EQ(*db.listUploads(), Json::array());
    EXPECT_EQ(rawColumn("SELECT count(*) FROM uploadParts"), std::vector<std::string>{"0"});
}

}  // namespace
