// Multipart uploads whose create was never answered, against moto with the
// fault relay between: the answer lost on its way (the create is sent again),
// lost every time, or held while the item is stopped. The journal records the
// upload before the create goes; afterwards nothing is left open on the
// service. A record left by a run that ended while its create was unanswered
// (a kill) is discarded by its time: only what that create opened goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "commands/command.hpp"
#include "s3/bucket.hpp"
#include "s3/servers.hpp"
#include "transfer/fault_relay.hpp"
#include "transfer/harness.hpp"
#include "transfer/journal.hpp"
#include "transfer/object_transfer.hpp"

namespace skiff {
namespace {

using s3test::servers;
using namespace transfertest;

constexpr const char* kCreate = R"(^POST \S+\?uploads)";

class Unanswered : public ::testing::Test, protected CommandBench {
protected:

    static std::shared_ptr<const s3::BucketClient> client(const std::string& endpoint) {
        ::setenv("AWS_ENDPOINT_URL_S3", endpoint.c_str(), 1);
        return s3::buildBucketClient({servers().bucket, "acct", "open", "open"}, std::nullopt);
    }

    static std::string create(const std::string& endpoint, const std::string& key) {
        auto bucket = client(endpoint);
        auto created = bucket->s3->createMultipartUpload(bucket->bucketName, key, "");
        EXPECT_TRUE(created && created->uploadId);
        return created ? created->uploadId.value_or("") : "";
    }

    // The upload ids moto holds open for exactly this key.
    static std::vector<std::string> openFor(const std::string& key) {
        const Json seen = Json::parse(s3test::inspectBucket(servers().openMoto, "open", "open", servers().bucket));
        std::vector<std::string> ids;
        for (const Json& open : seen["uploads"])
            if (open["key"] == key) ids.push_back(open["uploadId"]);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The journal's calls for one item; its parts, which end in any order, by number.
    std::vector<std::string> callsOf(const std::string& id) const {
        std::vector<std::string> seen;
        for (const std::string& call : journal.calls())
            if (call.ends_with(" " + id) || call.find(" " + id + " ") != std::string::npos) seen.push_back(call);
        const auto isPart = [](const std::string& call) { return call.starts_with("part "); };
        const auto first = std::find_if(seen.begin(), seen.end(), isPart);
        std::sort(first, std::find_if_not(first, seen.end(), isPart));
        return seen;
    }
};

bool wait(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(Unanswered, ACreateWithoutItsAnswerLeavesNothingOpen) {
    struct Case {
        const char* id;
        Json rule;           // for the creates
        bool stop;           // the item is stopped while the relay holds the answer
        Json status;         // the item's final status, or null for any error
        std::size_t creates; // creates that reached the service
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"lost-once", Json{{"action", "cut"}, {"bytes", 0}, {"times", 1}}, false, "success", 2,
         {"intended lost-once", "started lost-once", "part lost-once 1 etag", "part lost-once 2 etag", "ended lost-once"}},
        {"lost-always", Json{{"action", "cut"}, {"bytes", 0}}, false, nullptr, 3,
         {"intended lost-always", "ended lost-always"}},
        {"held", Json{{"action", "hold"}, {"times", 1}}, true, "cancelled", 1, {"intended held", "ended held"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string key = std::string("unanswered/") + c.id + ".bin";
        Json rule = c.rule;
        rule["match"] = kCreate;
        FaultRelay relay(servers().openMoto, Json::array({rule}));
        ASSERT_FALSE(relay.endpoint().empty());
        const auto path = writeFile(dir.path, c.id, transfer::kPartSize + 1000, 4);
        ASSERT_TRUE(commands::r2Upload(uploadArgs(relay.endpoint(), "open", "open", servers().bucket,
                                                  Json::array({fileItem(c.id, path, key)})),
                                       context));
        if (c.stop) {
            ASSERT_TRUE(wait([&] {
                for (const Json& seen : relay.requests("?uploads"))
                    if (seen["action"] == "held") return true;
                return false;
            })) << "the relay never held the create's answer";
            ASSERT_TRUE(commands::r2CancelUpload(Json{{"fileId", c.id}}, context));
        }
        ASSERT_TRUE(sink.waitFinals(c.id));
        const Json status = sink.of(c.id).back()["status"];
        if (c.status.is_null()) EXPECT_TRUE(status.contains("error")) << status;
        else EXPECT_EQ(status, c.status);

        std::size_t reached = 0;
        for (const Json& seen : relay.requests("POST "))
            if (seen["request"].get<std::string>().find("?uploads") != std::string::npos && seen["action"] != "held") ++reached;
        EXPECT_EQ(reached, c.creates) << "creates the service saw";
        EXPECT_EQ(openFor(key), std::vector<std::string>{}) << "nothing left open";
        EXPECT_EQ(callsOf(c.id), c.calls);
    }
}

TEST_F(Unanswered, DiscardingARecordWithoutAnUploadIdAbortsOnlyWhatItsCreateOpened) {
    FaultRelay relay(servers().openMoto, Json::array());
    ASSERT_FALSE(relay.endpoint().empty());
    const std::string key = "unanswered/killed.bin";
    const auto intended = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // What the create of a run killed while it was unanswered opened.
    const std::string opened = create(relay.endpoint(), key);
    // Open uploads of others: a key that only starts with it; the same key, held by a record;
    // the same key begun long before (moto's own Initiated, which the relay did not stamp).
    const std::string neighbour = create(relay.endpoint(), key + ".2");
    const std::string recorded = create(relay.endpoint(), key);
    journal.started({"recorded", 3, key, "/data/other.bin", 2 * transfer::kPartSize, "1", transfer::kPartSize, recorded,
                     std::nullopt});
    const std::string older = create(servers().openMoto, key);

    // The record as the pages send it; uploadArgs points the engine at the endpoint.
    const auto discardArgs = [&](const std::string& endpoint) {
        Json args = uploadArgs(endpoint, "open", "open", servers().bucket, Json::array());
        args.erase("files");
        args.update({{"fileId", "killed"}, {"key", key}, {"intended", intended.time_since_epoch().count()}});
        return args;
    };
    // A service out of reach keeps the record.
    EXPECT_FALSE(commands::r2DiscardUpload(discardArgs("http://127.0.0.1:9"), context).has_value());
    EXPECT_EQ(callsOf("killed"), std::vector<std::string>{});

    auto result = commands::r2DiscardUpload(discardArgs(relay.endpoint()), context);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(callsOf("killed"), std::vector<std::string>{"ended killed"});
    std::vector<std::string> left{recorded, older};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(openFor(key), left);
    EXPECT_EQ(openFor(key + ".2"), std::vector<std::string>{neighbour});
    EXPECT_EQ(relay.requests("DELETE ").size(), 1u) << "one abort, of " << opened;

    auto bucket = client(servers().openMoto);
    for (const auto& [k, id] : {std::pair{key, recorded}, std::pair{key, older}, std::pair{key + ".2", neighbour}})
        (void)bucket->s3->abortMultipartUpload(bucket->bucketName, k, id);
}

}  // namespace
}  // namespace skiff
