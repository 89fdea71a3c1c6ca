// The bucket browsing commands against moto: listing pages with folders and
// continuation, keys that need encoding, HeadObject, DeleteObjects in batches,
// copies (also in parts) and downloads (resumed after a cut, cancelled).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <fstream>
#include <future>
#include <thread>

#include <fmt/format.h>

#include "command_harness.hpp"
#include "s3/bucket.hpp"
#include "s3/object_key.hpp"
#include "s3/servers.hpp"
#include "transfer/fault_relay.hpp"
#include "transfer/harness.hpp"
#include "transfer/object_copy.hpp"
#include "transfer/object_download.hpp"
#include "files/download_place.hpp"

namespace skiff {
namespace {

using commandtest::callCommand;
using commandtest::ScopedEnv;
using s3test::servers;
using namespace transfertest;

// Arguments of a browsing command for the moto without authentication.
Json browseArgs(Json extra) {
    Json args{{"bucketName", servers().browseBucket}, {"accountId", "acct"}, {"accessKey", "open"}, {"secretKey", "open"}};
    // The caller's values win over the defaults, so a test can replace an argument as well as add
    // one.
    args.update(extra);
    return args;
}

// Fixture for the tests that talk to the moto. Objects are put in place and read back through a
// client of its own, while the behaviour under test goes through the commands by way of call() and
// failureOf(). Tests share one bucket, so each keeps to its own key prefix.
class Browse : public ::testing::Test {
protected:
    ScopedEnv endpoint{"AWS_ENDPOINT_URL_S3", servers().openMoto};

    static std::shared_ptr<const s3::BucketClient> bucket() {
        // Built anew on each call, not kept: download() first sets its own value of the endpoint
        // variable and then calls this.
        return s3::buildBucketClient(contract::BucketArgs{servers().browseBucket, "acct", "open", "open"}, std::nullopt);
    }

    // Stores the objects, a few requests at a time.
    static void put(const std::vector<std::string>& keys, std::string_view body = "x",
                    std::string_view type = "text/plain") {
        auto client = bucket();
        std::atomic<std::size_t> next{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                // The atomic increment hands each index to one thread only. With 3 keys the
                // threads claim 0, 1 and 2, and each of the eight stops at its first index of 3 or
                // more.
                for (std::size_t i; (i = next++) < keys.size();)
                    if (!client->s3->putObject(client->bucketName, keys[i], body, type)) ++failures;
            });
        // The threads use the locals above by reference, so all must be joined before the count is
        // read and the function returns.
        for (auto& thread : threads) thread.join();
        // A fatal failure here leaves only put(); the calling test runs on, already marked as
        // failed.
        ASSERT_EQ(failures, 0);
    }

    static Json call(std::string_view command, Json extra) {
        auto result = callCommand(command, browseArgs(std::move(extra)));
        // ASSERT_ macros return without a value and cannot be used in this function, so the
        // failure is recorded and a null handed back. Some commands also answer null on success;
        // the recorded failure tells the two apart.
        if (!result) {
            ADD_FAILURE() << command << ": " << result.error();
            return nullptr;
        }
        // std::get throws if the command answered with something other than Json, which fails the
        // test.
        return std::get<Json>(*result);
    }

    static std::string failureOf(std::string_view command, Json extra) {
        auto result = callCommand(command, browseArgs(std::move(extra)));
        return result ? std::string("no failure") : result.error();
    }

    // The object's bytes, read back through the client.
    static std::string fetch(const std::string& key) {
        auto client = bucket();
        std::string bytes;
        // Pieces are joined in the order they arrive, and returning true keeps the transfer going.
        // After a failure the bytes gathered so far are still returned, next to the recorded
        // failure.
        auto got = client->s3->getObject(client->bucketName, key, 0, "", [&](long, std::string_view piece) {
            bytes.append(piece);
            return true;
        });
        if (!got) ADD_FAILURE() << key << ": " << got.error().detail;
        return bytes;
    }

    // Every page of a listing, followed by nextToken.
    static std::pair<std::vector<std::string>, std::vector<std::string>> listAll(const std::string& prefix,
                                                                                 const std::string& delimiter,
                                                                                 int maxKeys, int* pages = nullptr) {
        std::vector<std::string> folders, keys;
        // Null asks for the first page; afterwards it holds the token of the page just read, and
        // null again means the listing is complete.
        Json token = nullptr;
        int count = 0;
        do {
            Json page = call("r2_list_objects", {{"prefix", prefix},
                                                 {"delimiter", delimiter},
                                                 {"continuationToken", token},
                                                 {"maxKeys", maxKeys}});
            // call() has already recorded the failure. Leaving before the increment means the
            // count covers only pages that arrived.
            if (page.is_null()) break;
            for (const Json& folder : page["folders"]) folders.push_back(folder);
            for (const Json& object : page["objects"]) keys.push_back(object["key"]);
            token = page["nextToken"];
            // Ends the loop at page 101 if the token never runs out, so a listing that repeats
            // itself fails a test instead of hanging it.
            if (++count > 100) break;
        } while (!token.is_null());
        if (pages) *pages = count;
        return {folders, keys};
    }
};

TEST_F(Browse, ListingPagesThroughEveryKeyOnceWithItsFolders) {
    std::vector<std::string> files, all;
    for (int i = 0; i < 2400; ++i) files.push_back(fmt::format("list/f{:04}", i));
    all = files;
    std::vector<std::string> folders;
    // These 100 keys lie one level deeper, so with the delimiter they must show up as ten folders
    // and not as keys.
    for (int d = 0; d < 10; ++d) {
        folders.push_back(fmt::format("list/d{}/", d));
        for (int k = 0; k < 10; ++k) all.push_back(fmt::format("list/d{}/x{}", d, k));
    }
    all.push_back("listing-beside");  // shares the text "list" but not the prefix
    put(all);

    int pages = 0;
    auto [seenFolders, seenKeys] = listAll("list/", "/", 1000, &pages);
    // 2,400 keys and 10 folders make 2,410 entries, which pages of 1,000 spread over three.
    EXPECT_EQ(pages, 3);
    // Each key once: as many as stored, and the same set.
    EXPECT_EQ(seenKeys.size(), files.size());
    EXPECT_EQ(std::set(seenKeys.begin(), seenKeys.end()), std::set(files.begin(), files.end()));
    EXPECT_EQ(std::set(seenFolders.begin(), seenFolders.end()), std::set(folders.begin(), folders.end()));
    // The sets hide repeats, so the count is what catches a folder reported again on a later page.
    EXPECT_EQ(seenFolders.size(), folders.size());

    // Inside one folder, and with no delimiter every key under the prefix.
    auto [inner, innerKeys] = listAll("list/d3/", "/", 4);
    EXPECT_TRUE(inner.empty());
    // Ten keys at four to a page take three pages. The vectors are compared directly, so the order
    // across page borders counts too.
    EXPECT_EQ(innerKeys, (std::vector<std::string>{"list/d3/x0", "list/d3/x1", "list/d3/x2", "list/d3/x3", "list/d3/x4",
                                                   "list/d3/x5", "list/d3/x6", "list/d3/x7", "list/d3/x8", "list/d3/x9"}));
    auto [none, flat] = listAll("list/", "", 1000);
    EXPECT_TRUE(none.empty());
    // 2,400 files and the 100 keys inside the folders; the key beside the prefix must not be
    // counted.
    EXPECT_EQ(flat.size(), 2500u);

    // One object's fields.
    Json first = call("r2_list_objects", {{"prefix", "list/f0000"}, {"delimiter", "/"}});
    ASSERT_EQ(first["objects"].size(), 1u);
    const Json& object = first["objects"][0];
    EXPECT_EQ(object["size"], 1);
    EXPECT_EQ(object["etag"], "\"9dd4e461268c8034f5c8564e155c67a6\"");  // MD5 of "x"
    EXPECT_TRUE(object["lastModified"].get<std::string>().ends_with("Z")) << object;
    EXPECT_EQ(first["nextToken"], nullptr);
}

TEST_F(Browse, KeysNeedingEncodingComeBackAsStored) {
    // Several keys differ only in how they are encoded. "enc/a b.txt" and "enc/a+b.txt" become one
    // if a plus is read as a space, and "enc/%2B.txt" or "enc/a%20b" change if a key is decoded
    // once too often. The one ending in a space is lost if names are trimmed.
    const std::vector<std::string> keys = {
        "enc/a b.txt",  "enc/a+b.txt",   "enc/100%.txt", "enc/what?.txt", "enc/%2B.txt", "enc/&=;,.txt",
        "enc/中文/图片.png", "enc/emoji 😀.txt", "enc/~#[]@!$'().txt", "enc/trailing space ", "enc/a%20b",
    };
    put(keys);
    auto [folders, listed] = listAll("enc/", "", 1000);
    // Sets, because the keys above are not written in listing order; the count below rules out
    // repeats.
    EXPECT_EQ(std::set(listed.begin(), listed.end()), std::set(keys.begin(), keys.end()));
    EXPECT_EQ(listed.size(), keys.size());
    auto [top, inTop] = listAll("enc/", "/", 1000);
    // Only one key has a second slash, so it alone is folded into a folder, returned in plain
    // characters and not percent-encoded.
    EXPECT_EQ(top, std::vector<std::string>{"enc/中文/"});
    // A prefix that needs encoding itself.
    auto [sub, inSub] = listAll("enc/中文/", "/", 1000);
    EXPECT_EQ(inSub, std::vector<std::string>{"enc/中文/图片.png"});
    // A listing may show a key correctly while requests for it go astray, so each key is also
    // looked up by name in a URL path.
    for (const std::string& key : keys) EXPECT_EQ(call("r2_head_object", {{"key", key}})["size"], 1) << key;
}

TEST_F(Browse, HeadTellsSizeTypeTimeAndMetadata) {
    auto client = bucket();
    // Sent as a raw request because put() cannot add x-amz-meta headers.
    auto response = client->s3->send({.method = "PUT",
                                      .bucket = client->bucketName,
                                      .key = "head/photo.png",
                                      .headers = {{"Content-Type", "image/png"}, {"x-amz-meta-Author", "Ann"}},
                                      .body = "12345"},
                                     nullptr);
    ASSERT_TRUE(response.has_value()) << response.error().detail;
    Json head = call("r2_head_object", {{"key", "head/photo.png"}});
    EXPECT_EQ(head["size"], 5);
    // For an object stored by one plain PUT the ETag is the MD5 of its body, and the quotes belong
    // to the value.
    EXPECT_EQ(head["etag"], "\"827ccb0eea8a706c4c34a16891f84e7b\"");
    EXPECT_EQ(head["contentType"], "image/png");
    // The prefix x-amz-meta- is dropped and the name comes back in lower case, though it was sent
    // as "Author"; the value keeps its case.
    EXPECT_EQ(head["metadata"], (Json{{"author", "Ann"}}));
    const std::string time = head["lastModified"];
    EXPECT_EQ(time.size(), 24u) << time;  // 2024-01-01T00:00:00.000Z
    // HTTP dates carry whole seconds, so the milliseconds of a time taken from a header are zero.
    EXPECT_TRUE(time.ends_with(".000Z")) << time;

    // The first failure needs the service's answer; the next two are the texts of the key check
    // for an empty key and for a line break.
    EXPECT_EQ(failureOf("r2_head_object", {{"key", "head/missing"}}), s3::kObjectNotFound);
    EXPECT_EQ(failureOf("r2_head_object", {{"key", ""}}), s3::kKeyEmpty);
    EXPECT_EQ(failureOf("r2_head_object", {{"key", "a\nb"}}), s3::kKeyHasControlCharacter);
}

TEST_F(Browse, DeletesFifteenHundredKeysInOneCallAndReportsEachRefusal) {
    std::vector<std::string> keys;
    // S3 takes at most 1,000 keys in one DeleteObjects request, so a single call of the command
    // has to span more than one.
    for (int i = 0; i < 1500; ++i) keys.push_back(fmt::format("delete/k{:04}", i));
    put(keys);
    Json asked = keys;
    // The escape ends before the k, which is no hex digit, so the key holds the single control
    // character U+0001.
    asked.push_back("bad\x01key");
    Json result = call("r2_delete_objects", {{"keys", asked}});
    ASSERT_TRUE(result.is_object());
    EXPECT_EQ(result["deleted"].size(), 1500u);
    // Compared as sets: the order in which deletions are reported is not part of the check.
    EXPECT_EQ(std::set<std::string>(result["deleted"].begin(), result["deleted"].end()),
              std::set(keys.begin(), keys.end()));
    // The bad key is reported under its own name and does not keep the other 1,500 from being
    // deleted.
    EXPECT_EQ(result["errors"], (Json::array({{{"key", "bad\x01key"}, {"code", "InvalidArgument"},
                                               {"message", s3::kKeyHasControlCharacter}}})));
    // Asks the bucket itself, since the answer above only shows what the command claims.
    auto [folders, left] = listAll("delete/", "/", 1000);
    EXPECT_TRUE(left.empty()) << left.size() << " keys left";
}

TEST_F(Browse, CopiesKeepBytesAndTypeInOneRequestOrInParts) {
    // With parts of 5 MiB this splits into 5 MiB, 5 MiB and 1 MiB + 17 bytes, so the last part is
    // a short one. S3 allows a part under 5 MiB only at the end.
    const std::string bytes = pattern(11 * 1024 * 1024 + 17, 3);
    auto client = bucket();
    auto stored = client->s3->send({.method = "PUT",
                                    .bucket = client->bucketName,
                                    .key = "copy/source a+b.bin",
                                    .headers = {{"Content-Type", "image/webp"}, {"x-amz-meta-origin", "camera"}},
                                    .body = bytes},
                                   nullptr);
    ASSERT_TRUE(stored.has_value()) << stored.error().detail;

    // The command: one CopyObject.
    EXPECT_EQ(call("r2_copy_object", {{"sourceKey", "copy/source a+b.bin"}, {"key", "copy/plain 中.bin"}}), nullptr);
    // In parts: 5 MiB parts over a threshold of 1 MiB make three parts.
    auto copied = transfer::copyObject(*client, "copy/source a+b.bin", "copy/parts.bin",
                                       {.threshold = 1024 * 1024, .partSize = 5 * 1024 * 1024});
    ASSERT_TRUE(copied.has_value()) << copied.error().detail;
    for (const char* key : {"copy/plain 中.bin", "copy/parts.bin"}) {
        // A plain truth check, so that a mismatch does not print 11 MiB of bytes.
        EXPECT_TRUE(fetch(key) == bytes) << key;
        Json head = call("r2_head_object", {{"key", key}});
        // CopyObject takes type and metadata along by default, but a multipart upload starts
        // without them, so the copy in parts has to pass them on itself.
        EXPECT_EQ(head["contentType"], "image/webp") << key;
        EXPECT_EQ(head["metadata"], (Json{{"origin", "camera"}})) << key;
    }
    // The ETag of a multipart object is built from its parts' hashes, so this match proves that
    // the copy really went in parts of this size.
    EXPECT_EQ(call("r2_head_object", {{"key", "copy/parts.bin"}})["etag"],
              expectedEtag(bytes, 5 * 1024 * 1024, /*multipart=*/true));
    // The source is the missing object here; the target key would be fine.
    EXPECT_EQ(failureOf("r2_copy_object", {{"sourceKey", "copy/none"}, {"key", "copy/x"}}), s3::kObjectNotFound);
}

// Records the download-progress events; any other event is a fault.
class DownloadSink : public commands::EventSink {
public:
    void publish(std::string_view event, const Json& payload) noexcept override {
        std::lock_guard lock(mutex_);
        // An unexpected event is stored and not dropped, so it still counts in waitEvents() and
        // appears in all().
        events_.push_back(event == contract::kDownloadProgressEvent ? payload : Json{{"unexpected event", event}});
        changed_.notify_all();
    }
    std::vector<Json> all() const {
        // Returns a copy taken under the lock, so a test can walk through the events while a
        // download goes on publishing.
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool waitEvents(std::size_t count) const {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait, so events that came earlier count as
        // well. False means that 30 seconds passed without enough of them.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return events_.size() >= count; });
    }

private:
    // Mutable because the const readers also have to lock and wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Json> events_;
};

// Waits of 5 to 20 ms between attempts keep the tests quick; download() puts its own number of
// attempts in place of the 3.
constexpr s3::RetryPolicy kQuickRetry{.maxAttempts = 3, .initialBackoff = std::chrono::milliseconds(5),
                                      .maxBackoff = std::chrono::milliseconds(20)};

// Downloads through the fault relay in front of the moto.
class Download : public Browse {
protected:
    TempDir dir;
    // One sink serves the whole test, so the events of several downloads follow one another in it.
    DownloadSink sink;

    std::expected<transfer::DownloadedObject, std::string> download(const FaultRelay& relay, const std::string& key,
                                                                    const std::string& path, int attempts) {
        // EXPECT and not ASSERT, because this function returns a value.
        EXPECT_FALSE(relay.endpoint().empty()) << "the relay did not start";
        // Must come before bucket() below, and lasts until the download has returned.
        ScopedEnv through("AWS_ENDPOINT_URL_S3", relay.endpoint());
        s3::RetryPolicy retry = kQuickRetry;
        // With 1 attempt a cut ends the call with an error; with more, the same call goes on by
        // itself.
        retry.maxAttempts = attempts;
        return transfer::downloadObject(*bucket(), {"d1", key, path}, sink, {.retry = retry});
    }

    static std::vector<std::string> ranges(const FaultRelay& relay) {
        std::vector<std::string> out;
        // One entry for each GET, in the relay's order; "-" stands for a request without a range.
        for (const Json& request : relay.requests("GET "))
            out.push_back(request.value("range", "-"));
        return out;
    }

    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename());
        // A directory is walked in no fixed order, so the names are sorted before they are
        // compared.
        std::ranges::sort(names);
        return names;
    }
};

TEST_F(Download, ACutTransferResumesFromTheBytesWritten) {
    // More than 3 MB, so the cut at 1,000,000 bytes falls well inside the body.
    const std::string bytes = pattern(3 * 1024 * 1024 + 5, 7);
    put({"download/big file.bin"}, bytes, "application/octet-stream");
    const std::string path = (dir.path / "big file.bin").string();
    // Each block below starts its own relay with this rule, so each sees one cut, and the GET
    // after it must get through.
    const Json cutOnce = Json::array({{{"match", "^GET /"}, {"action", "cut"}, {"bytes", 1000000}, {"times", 1}}});

    // Within one call: the second request asks for the rest.
    {
        FaultRelay relay(servers().openMoto, cutOnce);
        auto done = download(relay, "download/big file.bin", path, 3);
        ASSERT_TRUE(done.has_value()) << done.error();
        EXPECT_EQ(done->size, bytes.size());
        EXPECT_TRUE(s3test::readFile(path) == bytes);
        const auto asked = ranges(relay);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0], "-");
        // The relay passed the head and 1,000,000 body bytes; the client may have written fewer.
        ASSERT_TRUE(asked[1].starts_with("bytes=")) << asked[1];
        // Skips "bytes=" and reads up to the dash: "bytes=900000-" gives 900000.
        const std::uint64_t from = std::stoull(asked[1].substr(6));
        EXPECT_GT(from, 0u);
        // Never beyond what the relay let through, or the file would have a gap.
        EXPECT_LE(from, 1000000u);
        // The temporary file must be gone once the finished one has its name.
        EXPECT_EQ(leftovers(), std::vector<std::string>{"big file.bin"});
    }
    // Clears the finished file, so what lies in the folder later can only come from the next
    // block.
    std::filesystem::remove(path);

    // Across calls: a download that gives up keeps its temporary file, and the next one resumes it.
    {
        FaultRelay relay(servers().openMoto, cutOnce);
        // A single attempt, so the cut reaches the caller instead of being retried.
        auto failed = download(relay, "download/big file.bin", path, 1);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error(), "response error");
        const auto held = leftovers();
        ASSERT_EQ(held.size(), 1u);
        // The temporary file lies beside the target and begins with its name, with something in
        // between that the test leaves open.
        EXPECT_TRUE(held[0].starts_with("big file.bin.") && held[0].ends_with(".skiff-download")) << held[0];
        const auto heldBytes = std::filesystem::file_size(dir.path / held[0]);
        EXPECT_GT(heldBytes, 0u);

        // The same relay, whose one cut is used up, and again one attempt: success can only come
        // from this single request.
        auto resumed = download(relay, "download/big file.bin", path, 1);
        ASSERT_TRUE(resumed.has_value()) << resumed.error();
        EXPECT_TRUE(s3test::readFile(path) == bytes);
        // The range begins exactly at the size of the file held back; a smaller start would repeat
        // bytes and a larger one would skip some.
        EXPECT_EQ(ranges(relay).back(), fmt::format("bytes={}-", heldBytes));
        EXPECT_EQ(leftovers(), std::vector<std::string>{"big file.bin"});
    }

    // The events: running ones that never go back, then success.
    const auto events = sink.all();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["status"], "success");
    EXPECT_EQ(events.back()["id"], "d1");
    EXPECT_EQ(events.back()["key"], "download/big file.bin");
    EXPECT_EQ(events.back()["path"], path);
    // The status is an object while the download runs and a plain string at its end. This is the
    // event just before the final success, and it must already report every byte.
    const Json& lastRunning = events[events.size() - 2]["status"]["downloading"];
    EXPECT_EQ(lastRunning["bytesDownloaded"], bytes.size());
    EXPECT_EQ(lastRunning["totalBytes"], bytes.size());
    EXPECT_EQ(lastRunning["progress"], 1.0);
}

TEST_F(Download, ReplacesAnExistingFileAndRefusesAMissingObject) {
    put({"download/small.txt"}, "new content");
    const std::string path = (dir.path / "small.txt").string();
    // The 27 old bytes outlast the 11 new ones, so writing over them without cutting the file
    // would leave a tail. The unnamed stream closes at the end of the statement, before the
    // download starts.
    std::ofstream(path) << "old content that was longer";
    FaultRelay relay(servers().openMoto, Json::array());
    ASSERT_TRUE(download(relay, "download/small.txt", path, 1).has_value());
    EXPECT_EQ(s3test::readFile(path), "new content");

    auto missing = download(relay, "download/none.txt", (dir.path / "none.txt").string(), 1);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), s3::kObjectNotFound);
    // A failure is also published as the last event, with the same text the caller gets.
    EXPECT_EQ(sink.all().back()["status"],
              (Json{{"error", {{"message", s3::kObjectNotFound}, {"code", "DOWNLOAD_ERROR"}}}}));
    // The parent folder does not exist, and a download called directly does not make it.
    auto unwritable = download(relay, "download/small.txt", (dir.path / "no folder" / "x").string(), 1);
    ASSERT_FALSE(unwritable.has_value());
    // Only the beginning is compared, as more may follow the fixed text.
    EXPECT_TRUE(unwritable.error().starts_with(transfer::kCannotWriteFile)) << unwritable.error();
    // Neither of the two failed downloads left a file or a temporary one.
    EXPECT_EQ(leftovers(), std::vector<std::string>{"small.txt"});
}

// What a key can make of a path once joined below the chosen folder.
TEST(DownloadPlace, OnlyPlainNamesLeadInsideTheFolder) {
    struct Case {
        const char* path;
        bool inside;
    };
    // The check goes by whole path segments. "dlx" begins with the folder's text but is another
    // folder, and "..a" and "b.." hold dots but are ordinary names. "./a.txt" and "//a.txt" would
    // still end up inside, yet are refused because one segment is a dot or empty. The folder
    // itself is not inside itself.
    const Case cases[] = {
        {"/home/me/dl/a.txt", true},
        {"/home/me/dl/sub/inner.txt", true},
        {"/home/me/dl/../victim.txt", false},
        {"/home/me/dl/dl2/../../escape.txt", false},
        {"/home/me/dl/./a.txt", false},
        {"/home/me/dl//a.txt", false},
        {"/home/me/dl/", false},
        {"/home/me/dl", false},
        {"/home/me/dlx/a.txt", false},
        {"/etc/passwd", false},
        {"/home/me/dl/a/..", false},
        {"/home/me/dl/..a/b..", true},
    };
    for (const Case& c : cases) EXPECT_EQ(files::liesInside(c.path, "/home/me/dl"), c.inside) << c.path;
    // The folder may be given with a closing slash, and may be the root, which is nothing but that
    // slash.
    EXPECT_TRUE(files::liesInside("/home/me/dl/a.txt", "/home/me/dl/"));
    EXPECT_TRUE(files::liesInside("/a.txt", "/"));
}

// Into the folder the user chose, as the Browse screen asks: folders made,
// nothing written outside it, a file already there kept unless replacing was answered.
TEST_F(Download, IntoAChosenFolderOnlyInsideItAndNeverOverAFileUnasked) {
    put({"download/sub/inner.txt", "download/kept.txt"}, "from the bucket");
    const std::string folder = (dir.path / "chosen").string();
    std::filesystem::create_directories(folder);
    // Leaving out replace keeps the argument out of the call altogether, which is tested apart
    // from an explicit false.
    const auto into = [&](const std::string& relative, std::optional<bool> replace = std::nullopt) {
        // Every path but kept.txt asks for an object that exists, so a refusal of "../victim.txt"
        // is about the path and not about a missing object.
        Json args{{"key", relative == "kept.txt" ? "download/kept.txt" : "download/sub/inner.txt"},
                  {"path", folder + "/" + relative}, {"id", "p1"}, {"inside", folder}};
        if (replace) args["replace"] = *replace;
        auto result = callCommand("r2_download_object", browseArgs(args));
        return result ? std::string("saved") : result.error();
    };
    // Neither "sub" nor "deeper" exists yet, so the command has to make both.
    EXPECT_EQ(into("sub/deeper/inner.txt"), "saved");
    EXPECT_EQ(s3test::readFile(folder + "/sub/deeper/inner.txt"), "from the bucket");
    EXPECT_EQ(into("../victim.txt"), transfer::kDownloadOutsideFolder);
    EXPECT_EQ(into("dl2/../../../escape.txt"), transfer::kDownloadOutsideFolder);
    // One step up from the chosen folder is the test's own directory, where "../victim.txt" would
    // have landed.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "victim.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "escape.txt"));

    std::ofstream(folder + "/kept.txt") << "the user's own";
    EXPECT_EQ(into("kept.txt"), transfer::kDownloadTargetExists);
    EXPECT_EQ(into("kept.txt", false), transfer::kDownloadTargetExists);
    // Read after both refusals, to show that the file was not touched before the error came back.
    EXPECT_EQ(s3test::readFile(folder + "/kept.txt"), "the user's own");
    EXPECT_EQ(into("kept.txt", true), "saved");
    EXPECT_EQ(s3test::readFile(folder + "/kept.txt"), "from the bucket");
    // Nothing half-written is left beside the files.
    std::vector<std::string> names;
    // Walks through subfolders too and takes files only, so a temporary file left at any depth
    // would appear in the list.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept.txt", "sub/deeper/inner.txt"}));
}

TEST_F(Download, ACancelledDownloadLeavesNoFile) {
    // Stored before the relay's address is set, so the upload does not go through the relay.
    put({"download/stalled.bin"}, pattern(100000, 2));
    const std::string path = (dir.path / "stalled.bin").string();
    FaultRelay relay(servers().openMoto, Json::array({{{"match", "^GET /"}, {"action", "stall"}}}));
    ASSERT_FALSE(relay.endpoint().empty());
    ScopedEnv through("AWS_ENDPOINT_URL_S3", relay.endpoint());
    // Declared before the future on purpose: locals go in reverse order and the future from
    // std::async waits for its task when destroyed, so the runtime and context outlive the
    // download even if an ASSERT leaves early.
    runtime::Runtime runtime;
    commands::Context context{runtime, sink};
    // The command returns only when the download has ended, so it needs a thread of its own. It is
    // called directly, with a context that publishes into this test's sink.
    auto running = std::async(std::launch::async, [&] {
        return commands::r2DownloadObject(browseArgs({{"key", "download/stalled.bin"}, {"path", path}, {"id", "c1"}}),
                                          context);
    });
    // The announcement, then the one that knows the size: the GET is under way.
    ASSERT_TRUE(sink.waitEvents(2));
    // Waits up to 2 seconds, in steps of 20 ms, for the relay to see the GET, so the cancel meets
    // a request already under way.
    for (int i = 0; i < 100 && relay.requests("GET ").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Nothing but the id "c1" ties this call to the running download.
    auto cancelled = callCommand("r2_cancel_download", {{"id", "c1"}});
    ASSERT_TRUE(cancelled.has_value());
    auto result = running.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), transfer::kDownloadCancelled);
    EXPECT_EQ(sink.all().back()["status"], "cancelled");
    // Unlike a download that gives up after a cut, a cancelled one keeps no temporary file to
    // resume from.
    EXPECT_TRUE(leftovers().empty());
    // A cancel for an id that is not running does nothing.
    EXPECT_TRUE(callCommand("r2_cancel_download", {{"id", "c1"}}).has_value());
}

TEST_F(Browse, ArgumentsAreCheckedBeforeAnyRequest) {
    struct Case {
        const char* command;
        Json args;
        const char* error;
    };
    // browseArgs() fills in the bucket and keys, so each row has just the one fault it names. In
    // {"a", 1} the number is "item 1" because items count from 0.
    const Case cases[] = {
        {"r2_list_objects", {{"maxKeys", 0}}, R"(invalid argument "maxKeys" of command "r2_list_objects": expected 1 to 1000)"},
        {"r2_list_objects", {{"prefix", 3}}, R"(invalid argument "prefix" of command "r2_list_objects": expected a string or null, found number)"},
        {"r2_delete_objects", {{"keys", {"a", 1}}}, R"(invalid argument "keys" of command "r2_delete_objects": item 1: expected a string, found number)"},
        {"r2_copy_object", {{"key", "b"}}, R"(invalid argument "sourceKey" of command "r2_copy_object": missing required key)"},
        {"r2_download_object", {{"key", "k"}, {"path", "/tmp/x"}}, R"(invalid argument "id" of command "r2_download_object": missing required key)"},
    };
    // The whole text is compared, as it must name the argument, the command and what was expected.
    for (const Case& c : cases) EXPECT_EQ(failureOf(c.command, c.args), c.error) << c.command << " " << c.args;
}

}  // namespace
}  // namespace skiff
