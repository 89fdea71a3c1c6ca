// The upload journal and interrupted uploads, against moto: what the journal
// is told while a multipart upload runs; a cut-off upload (parts sent, never
// completed, as a kill leaves it) resumed with only the missing parts sent and
// the object byte for byte what an uninterrupted upload stores; a changed file
// refused; a discarded upload gone from the service.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include <fmt/format.h>

#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"
#include "s3/servers.hpp"
#include "transfer/batch.hpp"
#include "transfer/fault_relay.hpp"
#include "transfer/harness.hpp"
#include "transfer/journal.hpp"
#include "transfer/object_transfer.hpp"
#include "transfer/registries.hpp"
#include "transfer/resume.hpp"

namespace skiff {
namespace {

using s3test::servers;
using namespace transfertest;

// A multipart upload as a kill leaves it: created, some parts sent, never completed.
struct CutOff {
    std::string fileId;
    std::filesystem::path path;
    std::string key;
    // Empty until the service has created the upload and given it an id.
    std::string uploadId;
    std::uint64_t size = 0;
    // Together with size it lets a test produce the file's bytes again through pattern(). It is 0
    // where the file was not written from a pattern.
    unsigned seed = 0;
};

// The tests act through the engine's commands and transfer functions, while client() sets the
// scene directly on the service and leaves no journal entry. After cutOff, the journal therefore
// holds only what the code under test wrote.
class Resume : public ::testing::Test, protected CommandBench {
protected:

    // Resume and discard both name a single upload at the top level, so the empty file list is
    // taken out again.
    static Json bucketArgs(const std::string& endpoint) {
        Json args = uploadArgs(endpoint, "open", "open", servers().bucket, Json::array());
        args.erase("files");
        return args;
    }

    // The endpoint reaches the AWS SDK through the environment variable, so it is set before the
    // client is built; the last argument lets it replace an earlier value. Requests from this
    // client go round any relay and do not count in its log.
    static std::shared_ptr<const s3::BucketClient> client() {
        ::setenv("AWS_ENDPOINT_URL_S3", servers().openMoto.c_str(), 1);
        return s3::buildBucketClient({servers().bucket, "acct", "open", "open"}, std::nullopt);
    }

    // Leaves a file on disk, an open upload and the listed parts. Its checks are EXPECTs because
    // googletest's ASSERTs need a function that returns void; where a result is missing, value()
    // throws and ends the test instead.
    CutOff cutOff(const std::string& name, std::uint64_t size, unsigned seed, std::initializer_list<int> sentParts) {
        CutOff out{name, writeFile(dir.path, name, size, seed), "resume/" + name + ".bin", "", size, seed};
        auto bucket = client();
        auto created = bucket->s3->createMultipartUpload(bucket->bucketName, out.key, "application/octet-stream");
        EXPECT_TRUE(created && created->uploadId);
        out.uploadId = created.value().uploadId.value();
        const std::string bytes = pattern(size, seed);
        for (int number : sentParts) {
            // Part 3 starts at 2 * kPartSize. The substr below ends with the data, so of 4 *
            // kPartSize + 1234 bytes, part 5 would get the last 1234.
            const std::uint64_t offset = static_cast<std::uint64_t>(number - 1) * transfer::kPartSize;
            auto sent = bucket->s3->uploadPart(bucket->bucketName, out.key, out.uploadId, number,
                                               std::string_view(bytes).substr(offset, transfer::kPartSize));
            EXPECT_TRUE(sent.has_value()) << number;
        }
        return out;
    }

    // The modification time is read from disk at the moment of the call, while the size comes from
    // the CutOff.
    static Json resumeArgs(const std::string& endpoint, const CutOff& upload) {
        Json args = bucketArgs(endpoint);
        args["bucketId"] = 3;
        args["fileId"] = upload.fileId;
        args["path"] = upload.path.string();
        args["key"] = upload.key;
        args["uploadId"] = upload.uploadId;
        args["size"] = upload.size;
        args["modified"] = modifiedOf(upload.path);
        args["partSize"] = transfer::kPartSize;
        return args;
    }

    // Asks the service anew on each call, past any relay. Checks that must agree on one state
    // should share one result.
    static Json stored() { return Json::parse(s3test::inspectBucket(servers().openMoto, "open", "open", servers().bucket)); }

    // Goes by the upload id, so another upload under the same key does not count. It is false
    // after a completion as well as after an abort; a test that has to tell them apart must look
    // at the stored objects too.
    static bool isOpen(const CutOff& upload) {
        const Json seen = stored();
        for (const Json& open : seen["uploads"])
            if (open["uploadId"] == upload.uploadId) return true;
        return false;
    }
};

// Parts in flight together complete in any order: the calls with each run of
// part entries sorted, so that only what was written, and that every part
// came between start and end, is compared.
std::vector<std::string> partsSorted(std::vector<std::string> calls) {
    const auto isPart = [](const std::string& call) { return call.starts_with("part "); };
    // Each round sorts one run of part entries and goes on behind it; with none left, first and
    // last are both the end and the loop stops. Other entries keep their places, so a part
    // recorded after "ended" would stay behind it and fail the comparison.
    for (auto first = calls.begin(); first != calls.end();) {
        first = std::find_if(first, calls.end(), isPart);
        const auto last = std::find_if_not(first, calls.end(), isPart);
        // This is the order of text, in which part 10 comes before part 2; expected lists with ten
        // or more parts would have to follow it.
        std::sort(first, last);
        first = last;
    }
    return calls;
}

// Part numbers of the part uploads the relay passed on, in order of number.
std::vector<int> partsSent(const FaultRelay& relay) {
    // Repeats are kept: a part sent twice appears twice, so comparing with an exact list also
    // shows that nothing was sent again.
    std::vector<int> numbers;
    const std::regex part(R"(^PUT \S+\?partNumber=(\d+)&)");
    for (const Json& request : relay.requests("PUT ")) {
        std::smatch match;
        // A named string is needed because the match holds iterators into it, which must still be
        // valid when the number is read.
        const std::string line = request["request"];
        if (std::regex_search(line, match, part)) numbers.push_back(std::stoi(match[1]));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

TEST_F(Resume, TheJournalHoldsAMultipartUploadFromCreationToItsEnd) {
    const std::uint64_t size = 2 * transfer::kPartSize + 1000;
    const auto big = writeFile(dir.path, "big", size, 1);
    const auto small = writeFile(dir.path, "small", 1000, 2);
    Json args = uploadArgs(servers().openMoto, "open", "open", servers().bucket,
                           Json::array({fileItem("big", big, "journal/big.bin"), fileItem("small", small, "journal/small.bin")}));
    // The id is optional. Sent here, it has to come back in the record; the next test leaves it
    // out and expects none.
    args["bucketId"] = 12;
    ASSERT_TRUE(commands::r2Upload(args, context).has_value());
    ASSERT_TRUE(sink.waitFinals("big"));
    // The small file must have finished too, or the lack of journal entries for it would prove
    // nothing.
    ASSERT_TRUE(sink.waitFinals("small"));
    EXPECT_EQ(sink.of("big").back()["status"], "success");

    // The whole list is compared, so an entry for the small file, a second one for the same part
    // or anything after the end would show. Only the order among the parts is left open.
    EXPECT_EQ(partsSorted(journal.calls()), (std::vector<std::string>{"intended big", "started big", "part big 1 etag", "part big 2 etag",
                                                         "part big 3 etag", "ended big"}))
        << "one entry per part, nothing for a single PutObject";
    const transfer::JournalRecord record = journal.records().at(0);
    EXPECT_EQ(record.bucketId, 12);
    EXPECT_EQ(record.key, "journal/big.bin");
    EXPECT_EQ(record.path, big.string());
    EXPECT_EQ(record.size, size);
    EXPECT_EQ(record.modified, modifiedOf(big));
    EXPECT_EQ(record.partSize, transfer::kPartSize);
    // The service chooses the id, so the test can ask no more than that there is one.
    EXPECT_FALSE(record.uploadId.empty());
}

TEST_F(Resume, AFailedUploadKeepsItsRecordOnlyWhenTheCauseMayPass) {
    const std::uint64_t size = 2 * transfer::kPartSize + 1000;
    struct Case {
        const char* id;
        Json part2;  // what the relay does to part 2, every time
        bool kept;
    };
    // A reset connection says nothing about the request itself, so a later try may succeed and the
    // upload is kept. A 403 is the service's own refusal, so the upload is aborted and its record
    // ended.
    const Case cases[] = {
        {"reset", Json{{"action", "reset"}}, true},
        {"refused", Json{{"action", "status"}, {"status", 403}, {"code", "AccessDenied"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto path = writeFile(dir.path, c.id, size, 3);
        Json rule = c.part2;
        rule["match"] = R"(^PUT \S+\?partNumber=2&)";
        FaultRelay relay(servers().openMoto, Json::array({rule}));
        ASSERT_FALSE(relay.endpoint().empty());
        Json args = uploadArgs(relay.endpoint(), "open", "open", servers().bucket,
                               Json::array({fileItem(c.id, path, std::string("journal/") + c.id + ".bin")}));
        args["partsPerFile"] = 1;  // part 3 is never sent: part 2 fails first
        auto decoded = contract::decodeUpload(args);
        ASSERT_TRUE(decoded.has_value());
        // With a single attempt, the first fault on part 2 ends the upload. The policy is the
        // reason for calling startUpload here and not the command.
        transfer::startUpload(std::move(*decoded), context, {.maxAttempts = 1});
        ASSERT_TRUE(sink.waitFinals(c.id));
        const Json error = sink.of(c.id).back()["status"]["error"];
        // An absent member reads as false, which is how a failure that cannot be resumed is
        // reported.
        EXPECT_EQ(error.value("resumable", false), c.kept);
        const std::string id = c.id;
        // With one part at a time, part 1 is stored and recorded before part 2 is tried, so its
        // entry is expected in both cases.
        std::vector<std::string> calls{"intended " + id, "started " + id, "part " + id + " 1 etag"};
        if (!c.kept) calls.push_back("ended " + id);
        std::vector<std::string> seen;
        // Both cases write to the same journal, so only the calls that name this case's id are
        // compared.
        for (const std::string& call : journal.calls())
            if (call.find(" " + id) != std::string::npos) seen.push_back(call);
        EXPECT_EQ(seen, calls);
        EXPECT_EQ(relay.requests("DELETE ").size(), c.kept ? 0u : 1u) << "aborted unless kept";
        EXPECT_EQ(journal.records().back().bucketId, std::nullopt) << "no bucketId sent";
        // The engine left this upload open on purpose; the test removes it so that it does not
        // stay on the service that other tests use.
        if (c.kept) {
            const auto record = journal.records().back();
            (void)client()->s3->abortMultipartUpload(servers().bucket, record.key, record.uploadId);
        }
    }
}

TEST_F(Resume, OnlyTheMissingPartsAreSentAndTheObjectIsWhole) {
    // Five parts, the last one short; the service holds parts 1 and 3.
    const std::uint64_t size = 4 * transfer::kPartSize + 1234;
    // The gaps lie both between held parts and after them. A resume that merely went on behind the
    // highest part held would send 4 and 5 and miss 2.
    const CutOff upload = cutOff("gaps", size, 7, {1, 3});
    FaultRelay relay(servers().openMoto, Json::array());
    ASSERT_FALSE(relay.endpoint().empty());

    auto result = commands::r2ResumeUpload(resumeArgs(relay.endpoint(), upload), context);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_TRUE(sink.waitFinals(upload.fileId));

    const auto events = sink.of(upload.fileId);
    // The first event starts from 0 bytes even though the service already holds two parts.
    EXPECT_EQ(events.front()["status"]["uploading"]["bytesUploaded"], 0) << "announced like any item";
    EXPECT_EQ(events.back()["status"], "success");
    EXPECT_EQ(events.back()["filename"], upload.key);
    EXPECT_EQ(partsSent(relay), (std::vector<int>{2, 4, 5}));
    EXPECT_EQ(relay.requests("GET ").size(), 1u) << "one ListParts";
    const Json seen = stored();
    EXPECT_EQ(seen["objects"][upload.key]["size"], size);
    // Computed over the whole file, so it also shows that the parts sent before the cut and those
    // sent now fit together.
    EXPECT_EQ(seen["objects"][upload.key]["etag"], expectedEtag(pattern(size, 7), transfer::kPartSize, true));
    EXPECT_FALSE(isOpen(upload));
    // There is no intended or started entry, since the upload existed before, and none for parts 1
    // and 3, which were not sent again.
    EXPECT_EQ(partsSorted(journal.calls()), (std::vector<std::string>{"part gaps 2 etag", "part gaps 4 etag", "part gaps 5 etag",
                                                         "ended gaps"}));
}

TEST_F(Resume, CancellingAFreshOrAResumedUploadAbortsItAndEndsItsRecord) {
    // Sparse and large, so that each is still running when it is stopped.
    const auto path = dir.path / "sparse.bin";
    { std::ofstream create(path); }
    std::filesystem::resize_file(path, 200 * 1048576);
    // Waits until the registry knows the upload id, because before that there is no multipart
    // upload to abort and the test would prove less. The deadline turns an id that never comes
    // into a failure and not an endless loop.
    const auto cancelWhenRecorded = [&](const std::string& id) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!transfer::uploadRegistry().get(id).value().uploadId) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(commands::r2CancelUpload(Json{{"fileId", id}}, context).has_value());
        ASSERT_TRUE(sink.waitFinals(id));
        EXPECT_EQ(sink.of(id).back()["status"], "cancelled");
    };

    Json args = uploadArgs(servers().openMoto, "open", "open", servers().bucket,
                           Json::array({fileItem("fresh", path, "resume/fresh.bin")}));
    ASSERT_TRUE(commands::r2Upload(args, context).has_value());
    cancelWhenRecorded("fresh");

    auto bucket = client();
    // Filled in by hand, since cutOff would write a pattern file of its own and this upload has to
    // share the sparse one.
    CutOff cut{"cut", path, "resume/cut.bin", "", 200 * 1048576, 0};
    cut.uploadId = bucket->s3->createMultipartUpload(bucket->bucketName, cut.key, "").value().uploadId.value();
    // A sparse file reads as zeros, so this part is exactly what the file holds in its first
    // kPartSize bytes.
    ASSERT_TRUE(bucket->s3->uploadPart(bucket->bucketName, cut.key, cut.uploadId, 1, std::string(transfer::kPartSize, '\0')));
    ASSERT_TRUE(commands::r2ResumeUpload(resumeArgs(servers().openMoto, cut), context).has_value());
    cancelWhenRecorded("cut");

    EXPECT_FALSE(isOpen(cut));
    const Json seen = stored();
    // The engine created this upload itself, so it is looked for by key and not by id.
    for (const Json& open : seen["uploads"]) EXPECT_NE(open["key"], "resume/fresh.bin");
    const auto calls = journal.calls();
    // Only the first two entries are certain: how many parts follow depends on how far the upload
    // got before it was stopped.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
              (std::vector<std::string>{"intended fresh", "started fresh"}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ended fresh"), 1);
    EXPECT_EQ(calls.back(), "ended cut");
}

TEST_F(Resume, PartListsArePagedThrough) {
    // The size is an exact multiple of kPartSize, so part 5 is full as well and one size fits all
    // the checks below. Leaving out part 4 shows that the numbers come from the service and are
    // not merely counted up.
    const CutOff upload = cutOff("paged", 5 * transfer::kPartSize, 8, {1, 2, 3, 5});
    auto bucket = client();
    // With pages of 2, the four parts need more than one request; a listing that ended after the
    // first page would give just 1 and 2.
    auto listed = bucket->s3->listParts(bucket->bucketName, upload.key, upload.uploadId, 2);
    ASSERT_TRUE(listed.has_value()) << listed.error().detail;
    std::vector<int> numbers;
    for (const auto& part : *listed) {
        numbers.push_back(part.partNumber);
        EXPECT_EQ(part.size, transfer::kPartSize);
        EXPECT_FALSE(part.etag.empty());
    }
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 5}));
    (void)bucket->s3->abortMultipartUpload(bucket->bucketName, upload.key, upload.uploadId);
}

TEST_F(Resume, AFileThatIsNotAsRecordedIsRefusedAndNothingChanges) {
    struct Case {
        const char* label;
        void (*change)(const std::filesystem::path&);
        std::string error;
    };
    const Case cases[] = {
        {"grown", [](const std::filesystem::path& p) { std::ofstream(p, std::ios::app) << "more"; },
         std::string(transfer::kFileChanged)},
        {"touched",
         [](const std::filesystem::path& p) {
             // Sets the access and modification times to a moment long past. Content and size stay
             // the same, so the time alone must be enough for the refusal.
             struct utimbuf times {1'000'000'000, 1'000'000'000};
             ::utime(p.c_str(), &times);
         },
         std::string(transfer::kFileChanged)},
        {"removed", [](const std::filesystem::path& p) { std::filesystem::remove(p); },
         "No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CutOff upload = cutOff(std::string("changed-") + c.label, 2 * transfer::kPartSize, 9, {1});
        // Built before the change, so the arguments hold the size and time as recorded. Afterwards
        // the new time would be taken for the recorded one, and the removed file would have none
        // to read.
        const Json args = resumeArgs(servers().openMoto, upload);
        c.change(upload.path);
        auto result = commands::r2ResumeUpload(args, context);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_TRUE(sink.of(upload.fileId).empty()) << "never announced";
        EXPECT_TRUE(isOpen(upload)) << "left for a later choice";
    }
    // Checked once after the loop, which covers all three cases because they share the journal.
    EXPECT_TRUE(journal.calls().empty());
}

TEST_F(Resume, DiscardAbortsTheUploadAndEndsItsRecord) {
    const CutOff upload = cutOff("discarded", 2 * transfer::kPartSize, 10, {1});
    Json args = bucketArgs(servers().openMoto);
    args["fileId"] = upload.fileId;
    args["key"] = upload.key;
    args["uploadId"] = upload.uploadId;
    auto result = commands::r2DiscardUpload(args, context);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_FALSE(isOpen(upload));
    // No object under the key either: the upload went away by being aborted, not completed.
    EXPECT_FALSE(stored()["objects"].contains(upload.key));

    // Once more: the service no longer knows the upload, which is what was asked.
    result = commands::r2DiscardUpload(args, context);
    ASSERT_TRUE(result.has_value()) << result.error();
    // Each successful discard writes its own entry, so a journal can be told of the same end
    // twice.
    EXPECT_EQ(journal.calls(), (std::vector<std::string>{"ended discarded", "ended discarded"}));

    // A service that cannot be reached keeps the record.
    Json unreachable = bucketArgs("http://127.0.0.1:9");
    unreachable.update({{"fileId", "kept"}, {"key", upload.key}, {"uploadId", upload.uploadId}});
    // Without an answer it is not known whether the upload is gone, so this must be an error,
    // unlike the service's word that it does not know the upload.
    EXPECT_FALSE(commands::r2DiscardUpload(unreachable, context).has_value());
    // Still the two entries from before. Ending the record here would lose the id needed to abort
    // an upload that may still be open.
    EXPECT_EQ(journal.calls().size(), 2u);
}

}  // namespace
}  // namespace skiff
