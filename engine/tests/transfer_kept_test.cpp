// Multipart uploads on a network that fails, through the fault relay to moto,
// with a journal that keeps records: an outage keeps the upload and its
// record and Resume completes it; throttling on many parts is waited out; a
// refusal whose abort cannot reach the service leaves the record marked to
// be discarded, and Discard later removes the upload; a resume that finds the
// upload gone is a success when the completed object is there, and says the
// upload is gone otherwise; a part's lost answer is given up on early. Never
// is an upload left open on the service without a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"
#include "s3/servers.hpp"
#include "transfer/batch.hpp"
#include "transfer/fault_relay.hpp"
#include "transfer/harness.hpp"
#include "transfer/object_transfer.hpp"
#include "transfer/resume.hpp"

namespace skiff {
namespace {

using namespace std::chrono_literals;
using s3test::servers;
using namespace transfertest;

// Waits of a few milliseconds keep the cases quick. Throttled requests get 8 attempts against 3
// for other failures: at a 30 % chance of a 503, eight in a row for one part have a probability of
// 0.3^8, about 0.00007.
constexpr s3::RetryPolicy kQuickRetry{.maxAttempts = 3,
                                      .initialBackoff = 5ms,
                                      .maxBackoff = 20ms,
                                      .throttledMaxAttempts = 8,
                                      .throttledInitialBackoff = 5ms};
constexpr s3::StallLimits kLimits{.stall = 500ms, .answer = 5s};

// Matched against the request line. It stops at the equals sign and so fits any part number; rules
// for one part add the number and an ampersand, so that 2 does not match 20 as well.
constexpr const char* kAnyPart = R"(^PUT \S+\?partNumber=)";
constexpr const char* kAbort = R"(^DELETE \S+\?uploadId=)";

// Works on its own copy of extra and writes match and action last, so these two win over entries
// of the same name.
Json rule(const char* match, const char* action, Json extra = Json::object()) {
    extra["match"] = match;
    extra["action"] = action;
    return extra;
}

// One fixture serves all the cases a test loops over, so ids and keys carry the case index to keep
// the events and journal calls of one case apart from the next.
class Kept : public ::testing::Test, protected CommandBench {
protected:

    // Runs one file to its final event. It calls startUpload directly, not the r2Upload command,
    // because this is where the retry policy and the stall limits can be handed in. A failed
    // ASSERT returns from this helper, not from the test that called it.
    void upload(const FaultRelay& relay, const std::string& id, const std::filesystem::path& path,
                const std::string& key, int partsPerFile, s3::StallLimits limits = kLimits) {
        ASSERT_FALSE(relay.endpoint().empty()) << "the relay did not start";
        Json args = uploadArgs(relay.endpoint(), "open", "open", servers().bucket, Json::array({fileItem(id, path, key)}));
        args["partsPerFile"] = partsPerFile;
        auto decoded = contract::decodeUpload(args);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        transfer::startUpload(std::move(*decoded), context, kQuickRetry, limits);
        ASSERT_TRUE(sink.waitFinals(id));
    }

    // An error here is a refusal, from decoding or from resumeUpload. A value means only that the
    // resume was taken on: how it went comes later as a final event in the sink, which the caller
    // has to wait for.
    std::expected<void, std::string> resume(const std::string& endpoint, const transfer::JournalRecord& record) {
        Json args = uploadArgs(endpoint, "open", "open", servers().bucket, Json::array());
        // A resume names one item at the top level, so the empty file list goes and the record's
        // fields take its place.
        args.erase("files");
        args.update({{"fileId", record.fileId}, {"path", record.path}, {"key", record.key},
                     {"uploadId", record.uploadId}, {"size", record.size}, {"modified", record.modified},
                     {"partSize", record.partSize}});
        auto decoded = contract::decodeResumeUpload(args);
        if (!decoded) return std::unexpected(decoded.error());
        return transfer::resumeUpload(std::move(*decoded), context, kQuickRetry, kLimits);
    }

    // Talks to the service directly, because the relay's rules against aborts would stop this
    // request too. Success becomes a JSON null and a failure its text, so a failed comparison with
    // nullptr prints the reason.
    Json discard(const transfer::JournalRecord& record) {
        Json args = uploadArgs(servers().openMoto, "open", "open", servers().bucket, Json::array());
        args.erase("files");
        args.update({{"fileId", record.fileId}, {"key", record.key}, {"uploadId", record.uploadId}});
        auto result = commands::r2DiscardUpload(args, context);
        return result ? Json(nullptr) : Json(result.error());
    }

    static Json stored() { return Json::parse(s3test::inspectBucket(servers().openMoto, "open", "open", servers().bucket)); }

    // S3 allows several open uploads under one key, so this gives a list: comparing it with a list
    // of one id shows both that this upload is open and that no second one is.
    static std::vector<std::string> openUploads(const std::string& key) {
        std::vector<std::string> ids;
        // Held in a local because the loop walks into it; before C++23, ranging over a member of
        // the temporary would leave a dangling reference.
        const Json seen = stored();
        for (const Json& open : seen["uploads"])
            if (open["key"] == key) ids.push_back(open["uploadId"]);
        return ids;
    }

    // Whether the journal still holds the item's record: started, and neither ended nor marked.
    bool recordHeld(const std::string& id) const {
        // Replays the calls in order, so the latest one about the item decides. The space after
        // the id in the discard entry keeps "kept-1" from matching "kept-10".
        bool held = false;
        for (const std::string& call : journal.calls()) {
            if (call == "started " + id) held = true;
            if (call == "ended " + id || call.starts_with("discard " + id + " ")) held = false;
        }
        return held;
    }

    // Looks at the last call of the whole journal, so it answers for an item only until another
    // one writes an entry. The check for an empty list has to come first, as back() on an empty
    // vector is undefined.
    bool markedToDiscard(const std::string& id) const {
        const auto calls = journal.calls();
        return !calls.empty() && calls.back().starts_with("discard " + id + " ");
    }

    // Every upload open on the service under the key is one the journal remembers.
    void expectNoUploadForgotten(const std::string& id, const std::string& key) const {
        // Finding the id among the records is not enough, since records() still returns a record
        // after its ended call. So the calls must also show the item as held or marked. With no
        // upload open there is nothing to check and this passes.
        for (const std::string& open : openUploads(key)) {
            bool remembered = false;
            for (const auto& record : journal.records()) remembered |= record.uploadId == open;
            EXPECT_TRUE(remembered && (recordHeld(id) || markedToDiscard(id))) << "open upload " << open << " unrecorded";
        }
    }
};

// Differs from plainError by the resumable member alone. The comparison of statuses is exact, so
// one that carried resumable as false would match neither.
Json keptError(const std::string& message) {
    return Json{{"error", {{"message", message}, {"code", "UPLOAD_ERROR"}, {"resumable", true}}}};
}
// Here resumable is absent, not false: the test below picks its branch by whether the member
// exists.
Json plainError(const std::string& message) {
    return Json{{"error", {{"message", message}, {"code", "UPLOAD_ERROR"}}}};
}

TEST_F(Kept, UploadsOnAFailingNetworkAreKeptCompletedOrMarkedAndNeverForgotten) {
    // Serves both as the outage's length in the relay's rule and as the time the test waits before
    // it resumes, so the two cannot drift apart.
    constexpr int kOutageSeconds = 3;
    enum class Then { Nothing, Resume, Discard };
    struct Case {
        const char* label;
        int parts;
        Json rules;
        Json finalStatus;
        Then then;
        // The one case that keeps this default has 12 parts, so a cap of 16 does not hold it back.
        // With 1, part 2 is refused when part 1 is already stored and no other part is in flight,
        // which makes the outcome independent of timing.
        int partsPerFile = 16;
    };
    // "dispatch failure" goes with a connection that gives no answer, "service error" with a 403
    // that the service itself returned. A rule without times stays in force, so in the last two
    // cases the abort fails however often it is tried.
    const Case cases[] = {
        // Connections refused for a while from the third part on, every one in flight reset.
        {"outage mid-upload", 6,
         Json::array({rule(R"(^PUT \S+\?partNumber=3&)", "outage", {{"seconds", kOutageSeconds}, {"times", 1}})}),
         keptError("dispatch failure"), Then::Resume, 2},
        {"503 SlowDown on 30 % of part requests", 12,
         Json::array({rule(kAnyPart, "status", {{"status", 503}, {"code", "SlowDown"}, {"chance", 0.3}})}), "success",
         Then::Nothing},
        {"a part refused, and its abort cannot reach the service", 3,
         Json::array({rule(R"(^PUT \S+\?partNumber=2&)", "status", {{"status", 403}, {"code", "AccessDenied"}}),
                      rule(kAbort, "reset")}),
         plainError("service error"), Then::Discard, 1},
        {"a part refused, and its abort throttled throughout", 3,
         Json::array({rule(R"(^PUT \S+\?partNumber=2&)", "status", {{"status", 403}, {"code", "AccessDenied"}}),
                      rule(kAbort, "status", {{"status", 503}, {"code", "SlowDown"}})}),
         plainError("service error"), Then::Discard, 1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const std::string id = "kept-" + std::to_string(i);
        const std::string key = "kept/" + std::to_string(i) + ".bin";
        // For 3 parts this is 2 * kPartSize + 1000: two full parts and a last one of 1000 bytes.
        // The cast comes before the multiplication so that it is done in 64 bits.
        const std::uint64_t size = static_cast<std::uint64_t>(c.parts - 1) * transfer::kPartSize + 1000;
        const auto path = writeFile(dir.path, id, size, unsigned(20 + i));
        // Computed from the same size and seed as the file, so a part that is missing, changed or
        // out of place shows as a different ETag.
        const std::string etag = expectedEtag(pattern(size, unsigned(20 + i)), transfer::kPartSize, true);
        // A new relay for each case: its log then counts this case's requests alone, and no rule
        // carries over.
        FaultRelay relay(servers().openMoto, c.rules);
        const auto began = std::chrono::steady_clock::now();
        upload(relay, id, path, key, c.partsPerFile);

        EXPECT_EQ(sink.of(id).back()["status"], c.finalStatus);
        expectNoUploadForgotten(id, key);
        // The cases run one after another, so the newest record is this case's. Its upload id is
        // what the resume or the discard below needs.
        const auto record = journal.records().back();
        if (c.finalStatus == "success") {
            EXPECT_EQ(stored()["objects"][key]["etag"], etag);
            EXPECT_FALSE(recordHeld(id));
            EXPECT_TRUE(openUploads(key).empty());
        } else if (c.finalStatus["error"].contains("resumable")) {
            EXPECT_TRUE(recordHeld(id)) << "kept for Resume";
            EXPECT_EQ(openUploads(key), std::vector<std::string>{record.uploadId}) << "parts kept";
            EXPECT_TRUE(relay.requests("DELETE ").empty()) << "never aborted";
        } else {
            // The abort did not get through, so the upload is still open, and the mark in the
            // journal is what tells that it has yet to be removed.
            EXPECT_TRUE(markedToDiscard(id));
            EXPECT_EQ(openUploads(key), std::vector<std::string>{record.uploadId});
        }

        if (c.then == Then::Resume) {
            // The outage begins when part 3 is requested, a little after began was taken; the
            // extra 500 ms leave room for that gap.
            std::this_thread::sleep_until(began + std::chrono::seconds(kOutageSeconds) + 500ms);
            // Goes through the same relay. Part 3 matches the outage rule again, but its single
            // use is spent, so the part passes this time.
            auto resumed = resume(relay.endpoint(), record);
            ASSERT_TRUE(resumed.has_value()) << resumed.error();
            // The failed run already gave one final event. Waiting for the second keeps the checks
            // below from reading the old error.
            ASSERT_TRUE(sink.waitFinals(id, 2));
            EXPECT_EQ(sink.of(id).back()["status"], "success");
            EXPECT_EQ(stored()["objects"][key]["etag"], etag);
            EXPECT_FALSE(recordHeld(id));
            EXPECT_TRUE(openUploads(key).empty());
        } else if (c.then == Then::Discard) {
            EXPECT_EQ(discard(record), nullptr);
            EXPECT_TRUE(openUploads(key).empty());
            EXPECT_EQ(journal.calls().back(), "ended " + id);
        }
        if (c.finalStatus == "success") {
            EXPECT_FALSE(relay.requests("partNumber=").empty());
            // With 12 parts, a 13th part request can only be a repeat. Without this check, a run
            // that met no 503 at all would pass as well.
            EXPECT_GT(relay.requests("partNumber=").size(), static_cast<std::size_t>(c.parts)) << "503s were injected";
        }
    }
}

// The uploads are created through a client of the test's own and the records are filled in by
// hand, so the journal has no entry for an item until its resume writes one.
TEST_F(Kept, AResumeThatFindsTheUploadGoneLooksForTheCompletedObject) {
    // Three parts; each case prepares the service, then resumes its record.
    const std::uint64_t size = 2 * transfer::kPartSize + 1000;
    ::setenv("AWS_ENDPOINT_URL_S3", servers().openMoto.c_str(), 1);
    // The AWS SDK reads the S3 endpoint from the variable set above, so that has to happen first.
    // This client goes round the relay, whose log therefore shows the resume's requests alone.
    auto bucket = s3::buildBucketClient({servers().bucket, "acct", "open", "open"}, std::nullopt);
    // Gives the parts in ascending order of number, which S3 demands of the list that completes an
    // upload.
    const auto sendAll = [&](const std::string& key, const std::string& uploadId, const std::string& bytes) {
        std::vector<s3::CompletedPart> parts;
        for (int number = 1; number <= 3; ++number) {
            // Part 1 starts at 0 and part 3 at 2 * kPartSize, where substr finds only the 1000
            // bytes that are left.
            const auto offset = static_cast<std::size_t>(number - 1) * transfer::kPartSize;
            auto sent = bucket->s3->uploadPart(bucket->bucketName, key, uploadId, number,
                                               std::string_view(bytes).substr(offset, transfer::kPartSize));
            EXPECT_TRUE(sent && sent->etag);
            parts.push_back({sent.value().etag.value(), number});
        }
        return parts;
    };
    struct Case {
        const char* label;
        // Leaves the service as the lost run left it; the upload is gone in each case.
        std::function<void(const std::string& key, const std::string& uploadId, const std::string& bytes)> prepare;
        std::optional<std::string> error;  // none: the resume is a success
    };
    // The third case shows why an object under the key is not proof enough: one is there, but it
    // is not what this upload would have stored, so the answer must be the same as with no object.
    const Case cases[] = {
        {"completed, its answer lost",
         [&](auto& key, auto& uploadId, auto& bytes) {
             ASSERT_TRUE(bucket->s3->completeMultipartUpload(bucket->bucketName, key, uploadId, sendAll(key, uploadId, bytes)));
         },
         std::nullopt},
        {"aborted, nothing stored",
         [&](auto& key, auto& uploadId, auto&) {
             ASSERT_TRUE(bucket->s3->abortMultipartUpload(bucket->bucketName, key, uploadId));
         },
         std::string(transfer::kUploadGone)},
        {"aborted, another object under the key",
         [&](auto& key, auto& uploadId, auto&) {
             ASSERT_TRUE(bucket->s3->abortMultipartUpload(bucket->bucketName, key, uploadId));
             ASSERT_TRUE(bucket->s3->putObject(bucket->bucketName, key, "other", "text/plain"));
         },
         std::string(transfer::kUploadGone)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const std::string id = "gone-" + std::to_string(i);
        const std::string key = "gone/" + std::to_string(i) + ".bin";
        const auto path = writeFile(dir.path, id, size, unsigned(30 + i));
        const std::string bytes = pattern(size, unsigned(30 + i));
        auto created = bucket->s3->createMultipartUpload(bucket->bucketName, key, "application/octet-stream");
        ASSERT_TRUE(created && created->uploadId);
        // Size and modification time are taken from the file as it is now, because a resume
        // refuses a file that differs from its record.
        const transfer::JournalRecord record{id, 3, key, path.string(), size, modifiedOf(path), transfer::kPartSize,
                                             *created->uploadId};
        c.prepare(key, record.uploadId, bytes);
        // Without rules the relay is there for its log, which shows whether the resume sent
        // anything again.
        FaultRelay relay(servers().openMoto, Json::array());

        auto resumed = resume(relay.endpoint(), record);
        if (c.error) {
            // The loss is found before the item is announced, so it comes back as the return value
            // and no event follows.
            ASSERT_FALSE(resumed.has_value());
            EXPECT_EQ(resumed.error(), *c.error);
            EXPECT_TRUE(sink.of(id).empty()) << "never announced";
            // Entries of the earlier cases may still be in the journal, so the check is that the
            // last one does not end this item.
            EXPECT_TRUE(journal.calls().empty() || journal.calls().back() != "ended " + id) << "the record stays";
        } else {
            ASSERT_TRUE(resumed.has_value()) << resumed.error();
            ASSERT_TRUE(sink.waitFinals(id));
            EXPECT_EQ(sink.of(id).back()["status"], "success");
            EXPECT_EQ(sink.of(id).back()["filename"], key);
            EXPECT_EQ(journal.calls().back(), "ended " + id);
            EXPECT_TRUE(relay.requests("PUT ").empty()) << "nothing sent again";
            EXPECT_EQ(stored()["objects"][key]["etag"], expectedEtag(bytes, transfer::kPartSize, true));
        }
    }
}

// Here the service cannot say whether the upload still exists. So, unlike in the test above, the
// resume is taken on and then ends like any interrupted upload, free to be resumed again.
TEST_F(Kept, AResumeWhileTheServiceIsOutOfReachEndsAsKept) {
    const std::uint64_t size = transfer::kPartSize + 1000;
    const auto path = writeFile(dir.path, "unreachable", size, 40);
    const transfer::JournalRecord record{"unreachable", 3, "kept/unreachable.bin", path.string(), size,
                                         modifiedOf(path), transfer::kPartSize, "no-such-upload"};
    // Nothing is expected to listen on this loopback port, so connections are refused quickly. The
    // upload id in the record never reaches a service.
    auto resumed = resume("http://127.0.0.1:9", record);
    ASSERT_TRUE(resumed.has_value()) << resumed.error();
    ASSERT_TRUE(sink.waitFinals("unreachable"));
    EXPECT_EQ(sink.of("unreachable").back()["status"], keptError("dispatch failure"));
    // An ended entry would give up a record whose upload may still be open.
    EXPECT_TRUE(journal.calls().empty()) << "the record stays as it was";
}

TEST_F(Kept, APartWhoseAnswerIsLostIsSentAgainSoonWhileTheCompletionMayTakeLonger) {
    // Part 2's answer comes 3 s after its body, once; the completion's 1.5 s
    // after its body. Parts wait 300 ms for an answer, other requests 5 s.
    const std::uint64_t size = 2 * transfer::kPartSize + 1000;
    const auto path = writeFile(dir.path, "late", size, 41);
    // With times at 1 the repeat of part 2 is answered without delay; otherwise it would run into
    // the 300 ms limit as well. The second rule leaves the creation alone, since that POST has
    // "?uploads" in its target and not "?uploadId=".
    FaultRelay relay(servers().openMoto,
                     Json::array({rule(R"(^PUT \S+\?partNumber=2&)", "slow", {{"delay", 3.0}, {"times", 1}}),
                                  rule(R"(^POST \S+\?uploadId=)", "slow", {{"delay", 1.5}})}));
    // The completion's 1.5 s lie between the two limits, 300 ms and 5 s. If the limit for parts
    // applied to it too, it would be given up and sent again, and the count of POST requests below
    // would exceed 2.
    upload(relay, "late", path, "kept/late.bin", 16, {.stall = 500ms, .answer = 5s, .partAnswer = 300ms});

    EXPECT_EQ(sink.of("late").back()["status"], "success");
    EXPECT_EQ(relay.requests("?partNumber=2&").size(), 2u) << "sent again after 300 ms without an answer";
    EXPECT_EQ(relay.requests("POST ").size(), 2u) << "created once, completed once";
    EXPECT_EQ(stored()["objects"]["kept/late.bin"]["etag"], expectedEtag(pattern(size, 41), transfer::kPartSize, true));
}

}  // namespace
}  // namespace skiff
