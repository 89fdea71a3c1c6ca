// Uploads through the fault relay to moto: what an item ends with when a
// request stalls, a connection is reset, the completion answers 200 with an
// error, or the file shrinks underway; what the bucket then holds; and that
// no multipart upload is ever left open on the service. Also a slow link
// that keeps moving, which must not fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "contract/decode.hpp"
#include "s3/servers.hpp"
#include "transfer/batch.hpp"
#include "transfer/fault_relay.hpp"
#include "transfer/harness.hpp"
#include "transfer/object_transfer.hpp"

namespace skiff {
namespace {

using namespace std::chrono_literals;
using s3test::servers;
using namespace transfertest;

constexpr s3::RetryPolicy kQuickRetry{.maxAttempts = 3, .initialBackoff = 5ms, .maxBackoff = 20ms};

// Request lines as the relay sees them (path-style addressing, sorted query).
constexpr const char* kPart1 = R"(^PUT \S+\?partNumber=1&)";
constexpr const char* kPart2 = R"(^PUT \S+\?partNumber=2&)";
constexpr const char* kCompletion = R"(^POST \S+\?uploadId=)";

class Faults : public ::testing::Test {
protected:
    runtime::Runtime runtime;
    RecordingSink sink;
    transfer::Context context{runtime, sink};
    TempDir dir;

    // Uploads the items through the relay and waits for every final event.
    void upload(const FaultRelay& relay, Json files, s3::StallLimits limits, int partsPerFile = 16) {
        ASSERT_FALSE(relay.endpoint().empty()) << "the relay did not start";
        Json args = uploadArgs(relay.endpoint(), "open", "open", servers().bucket, files);
        args["partsPerFile"] = partsPerFile;
        auto decoded = contract::decodeUpload(args);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        transfer::startUpload(std::move(*decoded), context, kQuickRetry, limits);
        for (const Json& item : files) ASSERT_TRUE(sink.waitFinals(item["id"])) << item["id"];
    }

    static Json bucket() { return Json::parse(s3test::inspectBucket(servers().openMoto, "open", "open", servers().bucket)); }

    static bool openUploadFor(const Json& bucket, const std::string& key) {
        for (const Json& open : bucket["uploads"])
            if (open["key"] == key) return true;
        return false;
    }
};

int completions(const FaultRelay& relay) {
    int count = 0;
    for (const Json& request : relay.requests("?uploadId="))
        if (request["request"].get<std::string>().starts_with("POST ")) ++count;
    return count;
}

Json error(const std::string& message) { return Json{{"error", {{"message", message}, {"code", "UPLOAD_ERROR"}}}}; }

TEST_F(Faults, AFailedMultipartUploadIsAbortedAndARetriedOneStored) {
    // Three parts: two full ones and a short last one.
    const std::uint64_t size = 2 * transfer::kPartSize + 1000;
    struct Case {
        const char* label;
        std::function<Json(const std::string& path)> rules;
        Json finalStatus;
        int completions = -1;  // requests that reached the relay; -1: not counted
        int partsPerFile = 16;
    };
    const auto rule = [](const char* match, const char* action, Json extra = Json::object()) {
        extra["match"] = match;
        extra["action"] = action;
        return extra;
    };
    const Case cases[] = {
        {"part stalled every time", [&](auto&) { return Json::array({rule(kPart2, "stall")}); },
         error("request has timed out")},
        {"part stalled once", [&](auto&) { return Json::array({rule(kPart2, "stall", {{"times", 1}})}); }, "success"},
        {"connection reset once", [&](auto&) { return Json::array({rule(kPart1, "reset", {{"times", 1}})}); },
         "success"},
        {"completion stalled every time", [&](auto&) { return Json::array({rule(kCompletion, "stall")}); },
         error("request has timed out"), 3},
        {"completion stalled once", [&](auto&) { return Json::array({rule(kCompletion, "stall", {{"times", 1}})}); },
         "success", 2},
        {"completion 200 InternalError once",
         [&](auto&) { return Json::array({rule(kCompletion, "error200", {{"code", "InternalError"}, {"times", 1}})}); },
         "success", 2},
        {"completion 200 ServiceUnavailable once",
         [&](auto&) {
             return Json::array({rule(kCompletion, "error200", {{"code", "ServiceUnavailable"}, {"times", 1}})});
         },
         "success", 2},
        {"completion 200 InternalError every time",
         [&](auto&) { return Json::array({rule(kCompletion, "error200", {{"code", "InternalError"}})}); },
         error("service error"), 3},
        {"completion 200 with a code that is not retried",
         [&](auto&) { return Json::array({rule(kCompletion, "error200", {{"code", "InvalidPart"}})}); },
         error("service error"), 1},
        {"file truncated while its first part is sent",
         [&](const std::string& path) {
             return Json::array(
                 {rule(kPart1, "truncate", {{"path", path}, {"size", transfer::kPartSize + 100}, {"times", 1}})});
         },
         // One part at a time, so that part 2 is read after the cut.
         error("early eof"), -1, 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const std::string id = "fault-" + std::to_string(i);
        const std::string key = "faults/" + std::to_string(i) + ".bin";
        const auto path = writeFile(dir.path, id, size, unsigned(i));
        FaultRelay relay(servers().openMoto, c.rules(path.string()));
        upload(relay, Json::array({fileItem(id, path, key)}), {.stall = 500ms, .answer = 2s}, c.partsPerFile);

        EXPECT_EQ(sink.of(id).back()["status"], c.finalStatus);
        const Json seen = bucket();
        if (c.finalStatus == "success") {
            EXPECT_EQ(seen["objects"][key]["size"], size);
            EXPECT_EQ(seen["objects"][key]["etag"], expectedEtag(pattern(size, unsigned(i)), transfer::kPartSize, true));
        } else {
            EXPECT_FALSE(seen["objects"].contains(key));
            EXPECT_EQ(relay.requests("DELETE ").size(), 1u) << "aborted once";
        }
        EXPECT_FALSE(openUploadFor(seen, key)) << "no upload left open";
        if (c.completions >= 0) EXPECT_EQ(completions(relay), c.completions);
    }
}

TEST_F(Faults, ProgressCountsBytesWithinPartsAndNeverGoesBackWhenAPartIsSentAgain) {
    // Three parts trickle in at once; the second stalls once after its first
    // bytes have gone, so it is sent again from its start.
    const std::uint64_t size = 2 * transfer::kPartSize + 1000;
    const auto path = writeFile(dir.path, "trickle", size, 41);
    Json stall{{"match", kPart2}, {"action", "stall"}, {"times", 1}};
    Json slow{{"match", "^PUT "}, {"action", "slow"}, {"chunk", 256 * 1024}, {"pause", 0.05}, {"delay", 0}};
    FaultRelay relay(servers().openMoto, Json::array({stall, slow}));
    upload(relay, Json::array({fileItem("trickle", path, "trickle/file.bin")}), {.stall = 500ms});

    const auto events = sink.of("trickle");
    EXPECT_EQ(events.back()["status"], "success");
    std::uint64_t last = 0;
    bool withinAPart = false;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        const std::uint64_t bytes = events[i]["status"]["uploading"]["bytesUploaded"];
        EXPECT_GE(bytes, last) << "never backwards";
        withinAPart |= bytes % transfer::kPartSize != 0 && bytes != size;
        last = bytes;
    }
    EXPECT_EQ(last, size) << "the closing sample";
    EXPECT_TRUE(withinAPart) << "bytes of parts in flight count";
    EXPECT_EQ(relay.requests(R"(?partNumber=2&)").size(), 2u);
    EXPECT_EQ(bucket()["objects"]["trickle/file.bin"]["etag"], expectedEtag(pattern(size, 41), transfer::kPartSize, true));
}

TEST_F(Faults, ASlowLinkThatKeepsMovingDoesNotFail) {
    // Bodies trickle in pieces, and the answer to every request with a body
    // comes well after the stall limit: only time without any progress may
    // count against a request, and a sent body may wait longer for its answer.
    const std::uint64_t size = transfer::kPartSize + 1000;
    const auto path = writeFile(dir.path, "slow", size, 40);
    Json slow = Json::object();
    slow["action"] = "slow";
    slow["chunk"] = 256 * 1024;
    slow["pause"] = 0.05;
    slow["delay"] = 1.5;
    Json rules = Json::array();
    for (const char* match : {"^PUT ", kCompletion}) {
        rules.push_back(slow);
        rules.back()["match"] = match;
    }
    FaultRelay relay(servers().openMoto, rules);
    upload(relay, Json::array({fileItem("slow-file", path, "slow/file.bin"), contentItem("slow-text", "text", "slow/a.txt")}),
           {.stall = 500ms});

    EXPECT_EQ(sink.of("slow-file").back()["status"], "success");
    EXPECT_EQ(sink.of("slow-text").back()["status"], "success");
    const Json seen = bucket();
    EXPECT_EQ(seen["objects"]["slow/file.bin"]["etag"], expectedEtag(pattern(size, 40), transfer::kPartSize, true));
    EXPECT_EQ(seen["objects"]["slow/a.txt"]["size"], 4);
    EXPECT_EQ(relay.requests("PUT ").size(), 3u) << "two parts and the text, each tried once";
}

}  // namespace
}  // namespace skiff
