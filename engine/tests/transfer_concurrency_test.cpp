// The batch's limits and stops, observed from a loopback server that can hold
// requests: each batch's own connection budget of items in flight, reused
// connections, no thread for a waiting item,
// cancellation in every state, a file that shrinks mid-upload, and many
// batches with cancellations at once.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <filesystem>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "commands/command.hpp"
#include "s3/loopback_server.hpp"
#include "transfer/batch.hpp"
#include "transfer/harness.hpp"
#include "transfer/object_transfer.hpp"
#include "transfer/registries.hpp"

namespace skiff {
namespace {

using namespace transfertest;
using s3test::LoopbackServer;
using s3test::ReceivedRequest;
using s3test::Reply;

// Holds every PutObject until opened, and counts how many wait at once.
class Gate {
public:
    // Runs once for each request on the server's side. A request counts as in flight from here
    // until just before its reply, so the peak is the largest number that was held at the same
    // time.
    Reply pass(const ReceivedRequest& request) {
        std::unique_lock lock(mutex_);
        // The search starts at index 8 to get past "/bkt/" and a name of at least three letters:
        // "/bkt/one/7" gives "/bkt/one". With a shorter name the slash would be missed, and every
        // item would count as its own batch.
        const std::string batch = request.target.substr(0, request.target.find('/', 8));
        const int now = ++inFlight_[batch];
        peak_[batch] = std::max(peak_[batch], now);
        ++arrived_;
        changed_.notify_all();
        // After 60 seconds the request is answered even if the gate was never opened, so a failed
        // test can't leave the server held for ever.
        changed_.wait_for(lock, std::chrono::seconds(60), [&] { return open_ || autoRelease_; });
        // The mutex is released during the sleep. If it were kept, other requests could not enter
        // and be counted, and the peak would stay at 1.
        if (autoRelease_ && !open_) {
            lock.unlock();
            std::this_thread::sleep_for(hold_);
            lock.lock();
        }
        --inFlight_[batch];
        return Reply::respond(200).with("ETag", "\"e\"");
    }
    // The gate stays open, so requests that arrive later pass without waiting.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Instead of waiting to be opened, each request is answered after `hold`.
    void holdFor(std::chrono::milliseconds hold) {
        // Nothing is notified here, so this has to be called before the first request arrives; one
        // already waiting would not wake for it.
        std::lock_guard lock(mutex_);
        autoRelease_ = true;
        hold_ = hold;
    }
    // Counts the arrivals of all batches together and never goes down, so answered requests are
    // included.
    bool waitArrived(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_ >= count; });
    }
    // Takes the name as pass() cuts it, such as "/bkt/one". An unknown name gives 0.
    int peak(const std::string& batch) {
        std::lock_guard lock(mutex_);
        return peak_[batch];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, int> inFlight_, peak_;
    int arrived_ = 0;
    bool open_ = false;
    bool autoRelease_ = false;
    std::chrono::milliseconds hold_{0};
};

// As the context is built from the runtime and the sink, they stand before it. A test that needs a
// sink of its own makes a second context on the same runtime.
class Concurrency : public ::testing::Test {
protected:
    // The connections of a batch when the call does not say: the default of the settings.
    static constexpr int kConnections = 16;

    runtime::Runtime runtime;
    RecordingSink sink;
    commands::Context context{runtime, sink};

    void upload(const LoopbackServer& server, Json files) {
        auto result = commands::r2Upload(uploadArgs(server.endpoint(), "k", "s", "bkt", std::move(files)), context);
        ASSERT_TRUE(result.has_value()) << result.error();
    }
    void cancel(const std::string& id) { ASSERT_TRUE(commands::r2CancelUpload(Json{{"fileId", id}}, context)); }

    // Item 3 of batch "one" has the id "one-3" and the key "one/3". The slash in the key is what
    // lets the gate group requests by batch.
    static Json items(const std::string& batch, int count) {
        Json files = Json::array();
        for (int i = 0; i < count; ++i)
            files.push_back(contentItem(batch + "-" + std::to_string(i), "x", batch + "/" + std::to_string(i)));
        return files;
    }
    static bool requested(const LoopbackServer& server, const std::string& target) {
        for (const auto& request : server.requests())
            if (request.target == target) return true;
        return false;
    }
};

TEST_F(Concurrency, EachBatchKeepsItsOwnBudgetOfItemsInFlight) {
    Gate gate;
    // The hold has to be long enough for a batch to fill all its slots before the first reply
    // frees one. Forty items over 16 slots need at least three rounds.
    gate.holdFor(std::chrono::milliseconds(150));
    LoopbackServer server([&](std::size_t, const ReceivedRequest& r) { return gate.pass(r); });
    upload(server, items("one", 40));
    upload(server, items("two", 40));
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(sink.waitFinals("one-" + std::to_string(i)));
        ASSERT_TRUE(sink.waitFinals("two-" + std::to_string(i)));
    }
    // Equality checks both sides: the budget is never exceeded, and it is used in full. A budget
    // shared by both batches could not give 16 for each.
    EXPECT_EQ(gate.peak("/bkt/one"), kConnections);
    EXPECT_EQ(gate.peak("/bkt/two"), kConnections) << "each batch has its own budget";
    for (const Json& event : sink.all())
        if (isFinal(event)) EXPECT_EQ(event["status"], "success") << event;
}

TEST_F(Concurrency, ManySmallItemsReuseTheBatchsConnections) {
    LoopbackServer server([&](std::size_t, const ReceivedRequest&) { return Reply::respond(200).with("ETag", "\"e\""); });
    upload(server, items("reuse", 500));
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(sink.waitFinals("reuse-" + std::to_string(i)));
    // One request for each item, so no upload was sent twice.
    EXPECT_EQ(server.requests().size(), 500u);
    // Kept alive: no more connections than requests ever went at once.
    EXPECT_LE(server.connections(), kConnections);
    std::printf("500 single PUTs went over %d connections\n", server.connections());
}

TEST_F(Concurrency, WaitingItemsHoldNoThread) {
    std::atomic<std::size_t> peakThreads{0};
    LoopbackServer server([&](std::size_t, const ReceivedRequest&) {
        // The threads are counted while a request is being answered, when uploads are at work. A
        // count taken after the batch could miss threads that have already gone.
        peakThreads = std::max(peakThreads.load(), runtime.workers().threadCount());
        return Reply::respond(200).with("ETag", "\"e\"");
    });
    upload(server, items("many", 1000));
    ASSERT_TRUE(sink.waitFinals("many-999"));
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(sink.waitFinals("many-" + std::to_string(i)));
    // The pool may start a spare thread whenever a freed slot's next task is
    // queued before an idle thread has woken, more often on a loaded machine;
    // a thread per waiting item would mean hundreds.
    EXPECT_LE(peakThreads.load(), 2 * static_cast<std::size_t>(kConnections)) << "a thread per slot, none per waiting item";
}

TEST_F(Concurrency, CancellingAWaitingItemEndsItAtOnceAndItNeverStarts) {
    // Every slot taken and held; the item after them waits.
    Gate gate;
    LoopbackServer server([&](std::size_t, const ReceivedRequest& r) { return gate.pass(r); });
    // Items 0 to 15 take the slots, and 16 and 17 wait. Item 16 is cancelled; item 17 shows that
    // the queue still moves on past it.
    upload(server, items("wait", kConnections + 2));
    // Item 16 is sure to be waiting only when 16 requests are held, so the cancel must not come
    // earlier.
    ASSERT_TRUE(gate.waitArrived(kConnections));
    const std::string waiting = "wait-" + std::to_string(kConnections);
    cancel(waiting);
    ASSERT_TRUE(sink.waitFinals(waiting, 1, std::chrono::seconds(10))) << "no slot needed to end";
    // One event from before the cancel and the final one, with no progress in between.
    EXPECT_EQ(sink.of(waiting).size(), 2u);
    EXPECT_EQ(sink.of(waiting).back()["status"], "cancelled");
    gate.open();
    for (int i = 0; i < kConnections + 2; ++i) {
        if (i == kConnections) continue;
        ASSERT_TRUE(sink.waitFinals("wait-" + std::to_string(i)));
        EXPECT_EQ(sink.of("wait-" + std::to_string(i)).back()["status"], "success");
    }
    // Checked after all the others have ended, when a slot has long been free, so a start of the
    // cancelled item would have shown up by now.
    EXPECT_FALSE(requested(server, "/bkt/wait/" + std::to_string(kConnections)));
}

TEST_F(Concurrency, CancellingAPutInFlightAbandonsTheRequest) {
    // The server gives no answer, so the item can end within the ten seconds only through the
    // cancel.
    LoopbackServer server([&](std::size_t, const ReceivedRequest&) { return Reply::hang(); });
    upload(server, items("hang", 1));
    while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above has seen the request arrive, so this cancel meets a PUT in flight and not a
    // waiting item.
    cancel("hang-0");
    ASSERT_TRUE(sink.waitFinals("hang-0", 1, std::chrono::seconds(10))) << "the request is not waited for";
    EXPECT_EQ(sink.of("hang-0").back()["status"], "cancelled");
    // A single PUT has no upload id, so there is nothing to abort on the service.
    EXPECT_EQ(server.requests().size(), 1u) << "no retry, no abort";
}

TEST_F(Concurrency, OfItemsSharingAnIdOnlyTheLatestCanBeCancelled) {
    for (bool twoBatches : {false, true}) {
        SCOPED_TRACE(twoBatches ? "two batches" : "one batch");
        // Both rounds use the id "twin". With the fixture's sink, the finals of the first round
        // would satisfy the waits of the second.
        RecordingSink events;
        commands::Context own{runtime, events};
        Gate gate;
        LoopbackServer server([&](std::size_t, const ReceivedRequest& r) { return gate.pass(r); });
        Json first = contentItem("twin", "1", "twin/first"), second = contentItem("twin", "2", "twin/second");
        auto args = [&](Json files) { return uploadArgs(server.endpoint(), "k", "s", "bkt", std::move(files)); };
        if (twoBatches) {
            ASSERT_TRUE(commands::r2Upload(args(Json::array({first})), own));
            ASSERT_TRUE(commands::r2Upload(args(Json::array({second})), own));
        } else {
            ASSERT_TRUE(commands::r2Upload(args(Json::array({first, second})), own));
        }
        // Both requests are held before the cancel, so both items are running and neither can have
        // ended with success yet.
        ASSERT_TRUE(gate.waitArrived(2));
        ASSERT_TRUE(commands::r2CancelUpload(Json{{"fileId", "twin"}}, own));
        // The stopped item ends while its request is still held; the other is answered after.
        ASSERT_TRUE(events.waitFinals("twin", 1, std::chrono::seconds(10)));
        gate.open();
        // The count covers the whole record, so 2 means the cancelled item and the one released by
        // the gate.
        ASSERT_TRUE(events.waitFinals("twin", 2));
        for (const Json& event : events.of("twin")) {
            if (!isFinal(event)) continue;
            // The events share their fileId, so only the filename tells the items apart. The
            // second took over the id and is the one stopped; the first runs on to success.
            EXPECT_EQ(event["status"], event["filename"] == "twin/first" ? Json("success") : Json("cancelled"));
        }
    }
}

TEST_F(Concurrency, AFileThatShrinksDuringItsUploadEndsWithEarlyEof) {
    TempDir dir;
    const auto path = writeFile(dir.path, "shrinks.bin", 3 * transfer::kPartSize, 1);
    LoopbackServer server([&](std::size_t, const ReceivedRequest& r) {
        if (r.method == "POST")
            return Reply::respond(200, "<InitiateMultipartUploadResult><UploadId>u1</UploadId>"
                                       "</InitiateMultipartUploadResult>");
        // The file is cut before part 1 is answered, so part 2 finds only 100 bytes where it
        // expects a full part. The "&" keeps part numbers such as 10 from matching.
        if (r.target.find("partNumber=1&") != std::string::npos)
            std::filesystem::resize_file(path, transfer::kPartSize + 100);
        return Reply::respond(200).with("ETag", "\"p\"");
    });
    // One part at a time, so that part 2 is read after the file has shrunk.
    Json args = uploadArgs(server.endpoint(), "k", "s", "bkt", Json::array({fileItem("shrinks", path, "shrinks.bin")}));
    // With more parts at once, part 2 could be read in full before the file is cut, and the error
    // would not be certain.
    args["partsPerFile"] = 1;
    ASSERT_TRUE(commands::r2Upload(args, context));
    ASSERT_TRUE(sink.waitFinals("shrinks"));
    const auto events = sink.of("shrinks");
    EXPECT_EQ(events.back()["status"], (Json{{"error", {{"message", "early eof"}, {"code", "UPLOAD_ERROR"}}}}));
    for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_TRUE(isRunning(events[i]));
    int aborts = 0;
    for (const auto& request : server.requests()) {
        if (request.method == "DELETE") {
            EXPECT_EQ(request.target, "/bkt/shrinks.bin?uploadId=u1");
            ++aborts;
        }
        // A POST with "uploadId=" would complete the upload. The POST that starts it carries no id
        // yet, so it passes this check.
        EXPECT_FALSE(request.method == "POST" && request.target.find("uploadId=") != std::string::npos)
            << "not completed";
    }
    EXPECT_EQ(aborts, 1) << "the upload is discarded";
    // The entry itself stays after a failure, as value() needs it; only its upload id is cleared.
    EXPECT_EQ(transfer::uploadRegistry().get("shrinks").value().uploadId, std::nullopt)
        << "a later cancel has nothing left to abort";
}

TEST_F(Concurrency, ManyBatchesWithCancellationsEndEveryItemOnce) {
    LoopbackServer server([&](std::size_t, const ReceivedRequest&) {
        // The short delay keeps items waiting and in flight for a while, so that the cancels meet
        // them in different states.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Reply::respond(200).with("ETag", "\"e\"");
    });
    constexpr int kBatches = 6, kItems = 40;
    // uploadArgs changes the process environment, which must not happen while other threads may
    // read it, so all argument sets are built before any thread starts.
    std::vector<Json> batches;
    for (int b = 0; b < kBatches; ++b)
        batches.push_back(uploadArgs(server.endpoint(), "k", "s", "bkt", items("storm" + std::to_string(b), kItems)));
    // The threads hold references to elements of batches, so that vector must not change or go
    // away until they are joined.
    std::vector<std::thread> callers;
    for (const Json& args : batches)
        callers.emplace_back([&] { EXPECT_TRUE(commands::r2Upload(args, context)); });
    std::thread canceller([&] {
        // The 120 draws fall on 240 ids, so some repeat. A cancel may also come before its item is
        // registered or after it has ended, and it must succeed all the same.
        std::minstd_rand random(7);
        for (int n = 0; n < 120; ++n) {
            cancel(fmt::format("storm{}-{}", random() % kBatches, random() % kItems));
            std::this_thread::yield();
        }
    });
    for (auto& caller : callers) caller.join();
    canceller.join();
    for (int b = 0; b < kBatches; ++b) {
        for (int i = 0; i < kItems; ++i) {
            const std::string id = fmt::format("storm{}-{}", b, i);
            ASSERT_TRUE(sink.waitFinals(id)) << id;
            const auto events = sink.of(id);
            // Exactly two events for each item: the first one and a single final. A cancel that
            // meets an upload just finishing must not add a second final.
            ASSERT_EQ(events.size(), 2u) << id;
            // Which of the two it is depends on timing, so both are accepted, but an error is not.
            EXPECT_TRUE(events[1]["status"] == "success" || events[1]["status"] == "cancelled") << events[1];
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 2 events for each of 6 * 40 items make 480. The total also catches an event with an
    // unexpected id, which the checks for single items would miss.
    EXPECT_EQ(sink.all().size(), std::size_t(2 * kBatches * kItems)) << "nothing after a final event";
}

}  // namespace
}  // namespace skiff
