// Parts in parallel, observed from a loopback server: the batch's connection
// budget (also the bound of single-PUT items) and the cap per file, small
// items beside a big one, a part that
// fails while others are in flight, and a cancellation with parts in flight.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "commands/command.hpp"
#include "s3/loopback_server.hpp"
#include "transfer/harness.hpp"
#include "transfer/object_transfer.hpp"

namespace skiff {
namespace {

using namespace transfertest;
using s3test::LoopbackServer;
using s3test::ReceivedRequest;
using s3test::Reply;

// A multipart-capable service that counts the requests in flight per batch
// (the first folder of the key). Each PUT is answered after `hold`; in a
// batch given a target, each waits instead until that many are in flight at
// once (for a minute at most), then the batch's requests go unheld: so the
// peak shows what the engine allows, however slow the machine.
class CountingService {
public:
    explicit CountingService(std::chrono::milliseconds hold) : hold_(hold) {}

    void expect(const std::string& batch, int target) {
        std::lock_guard lock(mutex_);
        target_[batch] = target;
    }

    Reply answer(const ReceivedRequest& request) {
        const std::string batch = request.target.substr(0, request.target.find('/', 5));
        std::unique_lock lock(mutex_);
        const int now = ++inFlight_[batch];
        peak_[batch] = std::max(peak_[batch], now);
        order_.push_back(request.method + " " + request.target);
        if (request.method != "PUT") {
            // Creations and completions pass at once, so that parts can follow.
        } else if (target_.contains(batch)) {
            if (now >= target_[batch]) target_[batch] = 0;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::minutes(1), [&] { return target_[batch] == 0; });
        } else {
            lock.unlock();
            std::this_thread::sleep_for(hold_);
            lock.lock();
        }
        --inFlight_[batch];
        return reply(request);
    }

    static Reply reply(const ReceivedRequest& request) {
        if (request.method == "POST" && request.target.find("?uploads") != std::string::npos)
            return Reply::respond(200, "<InitiateMultipartUploadResult><UploadId>u</UploadId>"
                                       "</InitiateMultipartUploadResult>");
        if (request.method == "POST") return Reply::respond(200, "<CompleteMultipartUploadResult/>");
        if (request.method == "DELETE") return Reply::respond(204);
        return Reply::respond(200).with("ETag", "\"e\"");
    }

    int peak(const std::string& batch) {
        std::lock_guard lock(mutex_);
        return peak_[batch];
    }
    std::vector<std::string> order() {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    const std::chrono::milliseconds hold_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> inFlight_, peak_, target_;
    std::vector<std::string> order_;
};

class Parallel : public ::testing::Test {
protected:
    runtime::Runtime runtime;
    RecordingSink sink;
    commands::Context context{runtime, sink};
    TempDir dir;

    // A sparse file of `parts` whole parts: it costs no disk.
    std::string bigFile(const std::string& name, int parts) {
        const auto path = dir.path / name;
        { std::ofstream create(path); }
        std::filesystem::resize_file(path, static_cast<std::uintmax_t>(parts) * transfer::kPartSize);
        return path.string();
    }

    void upload(const LoopbackServer& server, Json files, int connections, int partsPerFile) {
        Json args = uploadArgs(server.endpoint(), "k", "s", "bkt", std::move(files));
        args["connectionsPerBatch"] = connections;
        args["partsPerFile"] = partsPerFile;
        auto result = commands::r2Upload(args, context);
        ASSERT_TRUE(result.has_value()) << result.error();
    }
};

TEST_F(Parallel, RequestsInFlightStayWithinTheBudgetAndTheCapPerFile) {
    struct Case {
        const char* label;
        int connections, partsPerFile, bigFiles, bigParts, smallItems;
        int peak;
    };
    const Case cases[] = {
        {"one big file takes the whole budget", 6, 16, 1, 12, 0, 6},
        {"the cap per file holds with a budget to spare", 16, 3, 1, 8, 0, 3},
        {"big files and small items share the budget", 4, 16, 2, 5, 3, 4},
        {"one request at a time", 1, 1, 2, 2, 2, 1},
        {"single PUTs alone fill the whole budget", 16, 16, 0, 0, 40, 16},
        {"a small budget bounds single PUTs", 3, 16, 0, 0, 10, 3},
    };
    CountingService service(std::chrono::milliseconds(0));
    LoopbackServer server([&](std::size_t, const ReceivedRequest& r) { return service.answer(r); });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const std::string batch = "case" + std::to_string(i);
        Json files = Json::array();
        for (int b = 0; b < c.bigFiles; ++b)
            files.push_back(fileItem(batch + "-big" + std::to_string(b), bigFile(batch + std::to_string(b), c.bigParts),
                                     batch + "/big" + std::to_string(b)));
        for (int s = 0; s < c.smallItems; ++s)
            files.push_back(contentItem(batch + "-small" + std::to_string(s), "x", batch + "/small" + std::to_string(s)));
        service.expect("/bkt/" + batch, c.peak);
        upload(server, files, c.connections, c.partsPerFile);
        for (const Json& file : files) {
            ASSERT_TRUE(sink.waitFinals(file["id"]));
            EXPECT_EQ(sink.of(file["id"]).back()["status"], "success") << file["id"];
        }
        EXPECT_EQ(service.peak("/bkt/" + batch), c.peak);
    }
}

TEST_F(Parallel, SmallItemsAreNotStarvedByABigFile) {
    // The big file comes first and could keep all four requests busy for 24 parts.
    CountingService service(std::chrono::milliseconds(150));
    LoopbackServer server([&](std::size_t, const ReceivedRequest& r) { return service.answer(r); });
    Json files = Json::array({fileItem("big", bigFile("big", 24), "fair/big")});
    for (int s = 0; s < 3; ++s) files.push_back(contentItem("small" + std::to_string(s), "x", "fair/small" + std::to_string(s)));
    upload(server, files, 4, 16);
    for (const Json& file : files) ASSERT_TRUE(sink.waitFinals(file["id"]));

    // A freed request goes to an item that holds none before the big file's
    // next part: each small item is sent before the big file is halfway.
    int parts = 0;
    for (const std::string& request : service.order()) {
        if (request.find("partNumber=") != std::string::npos) ++parts;
        if (request.starts_with("PUT /bkt/fair/small")) {
            EXPECT_LT(parts, 12) << request;
        }
    }
    EXPECT_EQ(parts, 24);
}

TEST_F(Parallel, AFailedPartStopsThePartsInFlightAndTheUploadIsDiscarded) {
    LoopbackServer server([&](std::size_t, const ReceivedRequest& r) {
        if (r.target.find("partNumber=3&") != std::string::npos) return Reply::respond(403);
        if (r.target.find("partNumber=") != std::string::npos) return Reply::hang();
        return CountingService::reply(r);
    });
    upload(server, Json::array({fileItem("fails", bigFile("fails", 8), "fails.bin")}), 16, 4);
    ASSERT_TRUE(sink.waitFinals("fails", 1, std::chrono::seconds(30))) << "the hanging parts are not waited for";
    EXPECT_EQ(sink.of("fails").back()["status"]["error"]["message"], "service error");

    int parts = 0, aborts = 0;
    for (const auto& request : server.requests()) {
        if (request.target.find("partNumber=") != std::string::npos) ++parts;
        if (request.method == "DELETE") ++aborts;
        EXPECT_FALSE(request.method == "POST" && request.target.find("uploadId=") != std::string::npos) << "completed";
    }
    EXPECT_LE(parts, 4) << "no part starts after the failure";
    EXPECT_EQ(aborts, 1);
}

TEST_F(Parallel, CancellingWithPartsInFlightAbandonsEveryRequestAtOnce) {
    LoopbackServer server([&](std::size_t, const ReceivedRequest& r) {
        if (r.target.find("partNumber=") != std::string::npos) return Reply::hang();
        return CountingService::reply(r);
    });
    upload(server, Json::array({fileItem("stopped", bigFile("stopped", 8), "stopped.bin")}), 16, 4);
    const auto partsSeen = [&] {
        int parts = 0;
        for (const auto& request : server.requests()) parts += request.target.find("partNumber=") != std::string::npos;
        return parts;
    };
    while (partsSeen() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(commands::r2CancelUpload(Json{{"fileId", "stopped"}}, context));
    ASSERT_TRUE(sink.waitFinals("stopped", 1, std::chrono::seconds(10))) << "no hanging part is waited for";
    EXPECT_EQ(sink.of("stopped").back()["status"], "cancelled");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(partsSeen(), 4) << "no part starts after the stop";
    int aborts = 0;
    for (const auto& request : server.requests()) aborts += request.method == "DELETE";
    EXPECT_EQ(aborts, 1) << "the upload is aborted once";
}

}  // namespace
}  // namespace skiff
