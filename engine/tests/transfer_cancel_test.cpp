// r2_cancel_upload against moto: a running multipart upload is stopped and
// discarded, a finished one keeps its object, and unknown or repeated ids
// change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "commands/command.hpp"
#include "s3/servers.hpp"
#include "transfer/harness.hpp"
#include "transfer/object_transfer.hpp"
#include "transfer/registries.hpp"

namespace skiff {
namespace {

using s3test::servers;
using namespace transfertest;

// The context is built from the runtime and the sink, so both have to be declared before it.
class Cancel : public ::testing::Test {
protected:
    runtime::Runtime runtime;
    RecordingSink sink;
    commands::Context context{runtime, sink};
    TempDir dir;

    // Every cancel must succeed and answer null, whether or not the id is known. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    void cancel(const std::string& id) {
        auto result = commands::r2CancelUpload(Json{{"fileId", id}}, context);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(std::get<Json>(*result), nullptr);
    }

    // Two servers are in use, each with its own keys, so a test has to ask the one it uploaded to.
    Json stored(bool authenticated) {
        return authenticated ? Json::parse(s3test::inspectBucket(servers().moto, servers().accessKey,
                                                                 servers().secretKey, servers().bucket))
                             : Json::parse(s3test::inspectBucket(servers().openMoto, "open", "open", servers().bucket));
    }

    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(Cancel, StoppingARunningMultipartUploadLeavesNothingOnTheService) {
    // Sparse, so that it costs no disk, and large enough to be running still when stopped.
    const auto path = dir.path / "large.bin";
    { std::ofstream create(path); }
    std::filesystem::resize_file(path, 200 * 1048576);
    Json args = uploadArgs(servers().openMoto, "open", "open", servers().bucket,
                           Json::array({fileItem("running", path, "cancel/large.bin")}));
    ASSERT_TRUE(commands::r2Upload(args, context));

    // Wait until the upload id is recorded, then stop the item.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The item must be registered by the time r2Upload returns, since value() throws when there is
    // no entry. The upload id comes later, and without it the cancel would not meet a multipart
    // upload that is already open on the service.
    while (!transfer::uploadRegistry().get("running").value().uploadId) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    cancel("running");
    ASSERT_TRUE(sink.waitFinals("running"));
    // Leaves time for a late event or request to arrive, so that the checks below would see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const auto events = sink.of("running");
    EXPECT_EQ(events.back()["status"], "cancelled");
    // Only the last event may be final; i + 1 < size() leaves it out, and also copes with an empty
    // list.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_TRUE(isRunning(events[i]));
    const Json bucket = stored(false);
    EXPECT_FALSE(bucket["objects"].contains("cancel/large.bin"));
    // Looks for this key alone, so uploads that other tests left open on the same server don't
    // matter.
    for (const Json& open : bucket["uploads"]) EXPECT_NE(open["key"], "cancel/large.bin") << "left open";
    EXPECT_FALSE(transfer::uploadRegistry().get("running"));
    EXPECT_FALSE(transfer::multipartRegistry().get("running"));
}

TEST_F(Cancel, AfterSuccessTheAbortIsSentOnceAndTheObjectStays) {
    // Ten bytes past one part make a second part, so this item has an upload id that can be
    // aborted. The one-byte item below goes up without one.
    const auto path = writeFile(dir.path, "done.bin", transfer::kPartSize + 10, 3);
    Json args = uploadArgs(servers().moto, servers().accessKey, servers().secretKey, servers().bucket,
                           Json::array({fileItem("done", path, "cancel/done.bin"),
                                        contentItem("done-small", "x", "cancel/small.txt")}));
    ASSERT_TRUE(commands::r2Upload(args, context));
    ASSERT_TRUE(sink.waitFinals("done"));
    ASSERT_TRUE(sink.waitFinals("done-small"));
    ASSERT_EQ(sink.of("done").back()["status"], "success");

    // The text stops before the id's value, so it matches an abort of this key whatever id the
    // server gave out.
    const std::string abortLine = "\"DELETE /" + servers().bucket + "/cancel/done.bin?uploadId=";
    // The log may already hold such lines from earlier, so the test compares the growth and not
    // the total.
    const std::size_t before = count(s3test::readFile(servers().motoLog), abortLine);
    const std::size_t eventsBefore = sink.all().size();
    // The upload is complete, yet its entry still holds the upload id, so this first cancel sends
    // one abort. It also takes the entry away, which is why the repeat sends nothing.
    cancel("done");
    cancel("done");  // the entry is gone: nothing is sent
    cancel("done-small");
    cancel("never-uploaded");
    // An abort that should not have been sent gets time to reach the log before the lines are
    // counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    EXPECT_EQ(count(s3test::readFile(servers().motoLog), abortLine), before + 1);
    EXPECT_EQ(count(s3test::readFile(servers().motoLog), "\"DELETE /" + servers().bucket + "/cancel/small.txt"), 0u);
    EXPECT_EQ(sink.all().size(), eventsBefore) << "an item that has ended sends nothing more";
    const Json bucket = stored(true);
    // The full size shows that the abort of a completed upload did not touch the stored object.
    EXPECT_EQ(bucket["objects"]["cancel/done.bin"]["size"], transfer::kPartSize + 10);
}

}  // namespace
}  // namespace skiff
