// The S3 client against moto (the operations, the service's refusals) and
// against scripted loopback servers (retries, time-outs, unreadable answers,
// cancellation).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <future>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "s3/client.hpp"
#include "s3/loopback_server.hpp"
#include "s3/servers.hpp"

using namespace skiff::s3;
using skiff::s3test::LoopbackServer;
using skiff::s3test::ReceivedRequest;
using skiff::s3test::Reply;
using skiff::s3test::Servers;
using skiff::s3test::servers;

namespace {

// Builds a client for one endpoint and one pair of keys. Without the last two arguments the client
// runs with its own default retry policy and stall limits. Tests that count requests or wait for a
// time-out pass their own, so that the outcome follows from numbers written in the test.
Client clientFor(const std::string& endpoint, std::string accessKey, std::string secretKey,
                 RetryPolicy retry = {}, StallLimits stallLimits = {}) {
    ClientConfig config;
    config.endpoint = parseEndpoint(endpoint);
    config.credentials = {std::move(accessKey), std::move(secretKey)};
    config.retry = retry;
    config.transport.stallLimits = stallLimits;
    return Client(std::move(config));
}

Client motoClient() { return clientFor(servers().moto, servers().accessKey, servers().secretKey); }

// Quick back-off: these tests are about which failures are retried, not how long the pause is.
constexpr RetryPolicy kQuickRetry{.maxAttempts = 3, .initialBackoff = std::chrono::milliseconds(5),
                                  .maxBackoff = std::chrono::milliseconds(20), .throttledMaxAttempts = 8,
                                  .throttledInitialBackoff = std::chrono::milliseconds(5)};

// Asks the server what the bucket holds without going through the client under test, so a fault in
// the client cannot hide itself. The tests read "objects", keyed by object key, and "uploads", a
// list of open multipart uploads.
nlohmann::json inspect(const std::string& endpoint) {
    return nlohmann::json::parse(
        skiff::s3test::inspectBucket(endpoint, servers().accessKey, servers().secretKey, servers().bucket));
}

// A loopback port on which nothing listens.
int closedPort() {
    // The socket is bound but never put into the listening state, and it is closed before the port
    // number is returned. A connection to that port is therefore refused at once instead of
    // running into a time-out.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed sin_port makes bind pick a free port. getsockname then overwrites the address
    // with the port that was chosen, still in network byte order, hence the ntohs at the end.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(S3Moto, HeadBucketSucceedsOnlyWithTheRightKeysAndBucket) {
    struct Row {
        const char* label;
        std::string accessKey, secretKey, bucket;
        std::optional<long> status;  // none: success
    };
    const Servers& s = servers();
    const Row rows[] = {
        {"right keys and bucket", s.accessKey, s.secretKey, s.bucket, std::nullopt},
        {"wrong secret", s.accessKey, s.secretKey + "x", s.bucket, 403},
        {"unknown access key", "AKIAUNKNOWNKEY000000", s.secretKey, s.bucket, 403},
        {"bucket that does not exist", s.accessKey, s.secretKey, "skiff-no-such-bucket", 404},
    };
    for (const Row& row : rows) {
        Client client = clientFor(s.moto, row.accessKey, row.secretKey);
        Client::SendStats stats;
        // send is called directly because it reports the number of attempts through its last
        // argument. headBucket runs the same request through the convenience method further down,
        // for the row that succeeds.
        auto result = client.send({.method = "HEAD", .bucket = row.bucket}, nullptr, &stats);
        EXPECT_EQ(stats.attempts, 1) << row.label << ": a 4xx is never retried";
        if (!row.status) {
            // gtest evaluates the streamed message just when the expectation fails, so error() is
            // not touched on a result that holds a value. The other checks in these tests that
            // stream error() rely on the same thing.
            EXPECT_TRUE(result.has_value()) << row.label << ": " << result.error().detail;
            EXPECT_TRUE(client.headBucket(row.bucket).has_value()) << row.label;
            continue;
        }
        ASSERT_FALSE(result.has_value()) << row.label;
        EXPECT_EQ(result.error().text(), "service error") << row.label;
        // An answer to HEAD has no body, so no service code can come with it. The text is "service
        // error" for each of the refusals, which leaves the status to tell wrong keys (403) from a
        // missing bucket (404).
        EXPECT_EQ(result.error().status, *row.status) << row.label;
    }
}

TEST(S3Moto, PutAndMultipartUploadStoreTheBytes) {
    Client client = motoClient();
    const std::string& bucket = servers().bucket;

    auto put = client.putObject(bucket, "docs/hello.txt", "hello", "text/plain");
    ASSERT_TRUE(put.has_value()) << put.error().detail;
    EXPECT_EQ(put->etag, "\"" + std::string("5d41402abc4b2a76b9719d911017c592") + "\"");  // MD5 of "hello"
    // A body of zero bytes is an upload like any other. Its size is checked below, together with
    // the other objects.
    ASSERT_TRUE(client.putObject(bucket, "empty.bin", "", "application/octet-stream").has_value());

    // S3 wants at least 5 MiB in each part but the last, so the first part is exactly 5,242,880
    // bytes and the second may be a single byte.
    const std::string part1(5 * 1024 * 1024, 'a');
    const std::string part2 = "b";
    auto created = client.createMultipartUpload(bucket, "big/file.bin", "application/gzip");
    ASSERT_TRUE(created.has_value()) << created.error().detail;
    // uploadId is optional, since the client passes on what the service sent. It has to be checked
    // before the calls below dereference it.
    ASSERT_TRUE(created->uploadId && !created->uploadId->empty());
    std::vector<CompletedPart> parts;
    // Pointers, because an initializer list of strings would copy the 5 MiB part.
    for (const std::string* body : {&part1, &part2}) {
        // Part numbers start at 1: parts is empty on the first pass, giving 1, and holds one entry
        // on the second, giving 2. The list is thereby in ascending order, as the completion needs
        // it.
        const int number = static_cast<int>(parts.size()) + 1;
        auto uploaded = client.uploadPart(bucket, "big/file.bin", *created->uploadId, number, *body);
        ASSERT_TRUE(uploaded.has_value()) << uploaded.error().detail;
        ASSERT_TRUE(uploaded->etag);
        EXPECT_TRUE(uploaded->etag->starts_with('"')) << "passed on as sent";
        // The ETag goes into the completion with its quotes, exactly as the service returned it
        // for this part.
        parts.push_back({*uploaded->etag, number});
    }
    auto completed = client.completeMultipartUpload(bucket, "big/file.bin", *created->uploadId, parts);
    ASSERT_TRUE(completed.has_value()) << completed.error().detail;

    auto seen = inspect(servers().moto);
    EXPECT_EQ(seen["objects"]["docs/hello.txt"]["size"], 5);
    EXPECT_EQ(seen["objects"]["docs/hello.txt"]["contentType"], "text/plain");
    EXPECT_EQ(seen["objects"]["empty.bin"]["size"], 0);
    EXPECT_EQ(seen["objects"]["big/file.bin"]["size"], part1.size() + part2.size());
    EXPECT_EQ(seen["objects"]["big/file.bin"]["contentType"], "application/gzip");
    // The ETag of a multipart object is an opening quote, 32 hexadecimal digits, a dash, the
    // number of parts and a closing quote. Skipping 1 + 32 = 33 characters leaves -2 and the
    // quote, which shows that the object was put together from two parts.
    EXPECT_EQ(seen["objects"]["big/file.bin"]["etag"].get<std::string>().substr(33), "-2\"");
}

TEST(S3Moto, AbortDiscardsAnOpenUpload) {
    Client client = motoClient();
    const std::string& bucket = servers().bucket;
    auto created = client.createMultipartUpload(bucket, "aborted.bin", "application/octet-stream");
    ASSERT_TRUE(created.has_value() && created->uploadId);
    // One part is stored first, so that the abort has data to discard and not just an empty
    // upload.
    ASSERT_TRUE(client.uploadPart(bucket, "aborted.bin", *created->uploadId, 1, "part").has_value());
    auto open = inspect(servers().moto)["uploads"];
    // The upload is looked up by its ID rather than by counting, so uploads left open by anything
    // else in the shared bucket do not matter.
    ASSERT_TRUE(std::any_of(open.begin(), open.end(), [&](auto& u) { return u["uploadId"] == *created->uploadId; }));

    auto aborted = client.abortMultipartUpload(bucket, "aborted.bin", *created->uploadId);
    ASSERT_TRUE(aborted.has_value()) << aborted.error().detail;
    open = inspect(servers().moto)["uploads"];
    EXPECT_FALSE(std::any_of(open.begin(), open.end(), [&](auto& u) { return u["uploadId"] == *created->uploadId; }));

    // The ID is gone after the first abort. A second one has to surface the service's refusal
    // instead of passing for a success.
    auto again = client.abortMultipartUpload(bucket, "aborted.bin", *created->uploadId);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().text(), "service error");
}

// moto's signature check mishandles some of these characters, so they go to
// the moto without authentication; their signing is compared with botocore's.
TEST(S3Moto, KeysArriveUnchanged) {
    // Most of these have a meaning in a URL: an unescaped # or ? would end the path, a + could be
    // read as a space and a % as the start of an escape. The last row is about the path itself: a
    // leading slash, an empty segment and a dot-dot segment must reach the service without being
    // tidied up.
    const std::vector<std::string> keys = {
        "with space.txt", "plus+sign", "per%cent", "tilde~", "hash#tag", "question?mark", "日本語/ümlaut.txt",
        "/leading", "double//slash", "dots/../kept", "a&b=c;d",
    };
    // Both spellings lead to the same port, which is what follows the last colon of openMoto. Each
    // key is thus written once with the bucket in the path and once with the bucket in the host
    // name.
    for (const char* endpoint : {"http://127.0.0.1:", "http://s3.localhost:"}) {
        // the second one addresses the bucket in the host name
        const std::string port = servers().openMoto.substr(servers().openMoto.rfind(':') + 1);
        Client client = clientFor(endpoint + port, "open", "open");
        for (const std::string& key : keys) {
            // The key serves as the body too, which gives each object a size that can be checked
            // against its own name.
            auto put = client.putObject(servers().bucket, key, key, "text/plain");
            ASSERT_TRUE(put.has_value()) << endpoint << key << ": " << put.error().detail;
        }
    }
    auto objects = inspect(servers().openMoto)["objects"];
    for (const std::string& key : keys) {
        // The assertion has to come before the lookup: operator[] on a non-const JSON object would
        // insert a null for a missing key.
        ASSERT_TRUE(objects.contains(key)) << key << " not in " << objects.dump();
        // Both sides count bytes, not characters: the three characters of 日本語 count as nine in
        // UTF-8.
        EXPECT_EQ(objects[key]["size"], key.size()) << key;
    }
}

TEST(S3Failures, NothingListeningIsADispatchFailure) {
    Client client = clientFor("http://127.0.0.1:" + std::to_string(closedPort()), "a", "b", kQuickRetry);
    Client::SendStats stats;
    auto result = client.send({.method = "HEAD", .bucket = "bucket"}, nullptr, &stats);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "dispatch failure");
    // A refused connection is worth another try, so all three attempts of kQuickRetry are used.
    // With no server to count requests, the figure comes from the client's own statistics.
    EXPECT_EQ(stats.attempts, 3);
}

TEST(S3Failures, ServerThatNeverAnswersTimesOut) {
    LoopbackServer server([](std::size_t, const ReceivedRequest&) { return Reply::hang(); });
    // A single attempt, so the time-out is reported the first time it happens. The stall limits
    // are the client's defaults.
    Client client = clientFor(server.endpoint(), "a", "b", RetryPolicy{.maxAttempts = 1});
    auto result = client.headBucket("bucket");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "request has timed out");
    // The request did arrive, so what timed out was the wait for the answer and not the
    // connection.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(S3Failures, CompletingMayStayQuietLongerThanOtherRequests) {
    LoopbackServer server([](std::size_t, const ReceivedRequest&) {
        // 6.5 seconds lies between two default limits: longer than a HeadBucket may stay quiet,
        // shorter than a completion may. Both requests below meet the same delay, so a change to
        // the default stall limits has to keep this number between them.
        std::this_thread::sleep_for(std::chrono::milliseconds(6500));
        return Reply::respond(200, "<CompleteMultipartUploadResult><ETag>\"e\"</ETag></CompleteMultipartUploadResult>");
    });
    Client client = clientFor(server.endpoint(), "a", "b", RetryPolicy{.maxAttempts = 1});
    auto completed = client.completeMultipartUpload("bucket", "key", "upload", {{"\"p1\"", 1}});
    EXPECT_TRUE(completed.has_value()) << completed.error().text();
    auto head = client.headBucket("bucket");
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error().text(), "request has timed out");
}

TEST(S3Failures, OnlyTransientFailuresAreRetried) {
    struct Row {
        const char* label;
        std::vector<Reply> replies;  // the last one repeats
        std::string_view outcome;    // "" for success
        std::size_t requests;
    };
    // Wraps a code in the XML that S3 sends with an error. Plain Reply::respond(status) leaves the
    // client with the status alone, so the rows can tell a decision by status from one by code.
    const auto code = [](int status, const char* errorCode) {
        return Reply::respond(status, fmt::format("<Error><Code>{}</Code><Message>m</Message></Error>", errorCode));
    };
    // Ordinary failures have three attempts, which 500, 502 and 504 use up between them.
    // Throttling has eight: an endless 429 makes 8 requests, and six SlowDowns followed by a 200
    // make 7. The code counts as well as the status, as a bare 503 stops at 3 but a 503 with
    // SlowDown goes on to 8. In the last row 429, 500, 500 stops at 3: one throttled try does not
    // win the longer budget for the failures after it.
    const Row rows[] = {
        {"503 twice, then 200", {Reply::respond(503), Reply::respond(503), Reply::respond(200)}, "", 3},
        {"dropped connection, then 200", {Reply::drop(), Reply::respond(200)}, "", 2},
        {"500, 502, 504 then 200", {Reply::respond(500), Reply::respond(502), Reply::respond(504)}, "service error", 3},
        {"429 then 200", {Reply::respond(429), Reply::respond(200)}, "", 2},
        {"throttling code on a 400", {code(400, "SlowDown"), Reply::respond(200)}, "", 2},
        {"403", {code(403, "AccessDenied")}, "service error", 1},
        {"404", {Reply::respond(404)}, "service error", 1},
        {"400 with another code", {code(400, "InvalidArgument")}, "service error", 1},
        {"always 503", {Reply::respond(503)}, "service error", 3},
        // Throttling is waited out longer than other failures.
        {"always 429", {Reply::respond(429)}, "service error", 8},
        {"always 503 SlowDown", {code(503, "SlowDown")}, "service error", 8},
        {"SlowDown six times, then 200", {code(503, "SlowDown"), code(503, "SlowDown"), code(503, "SlowDown"),
                                          code(503, "SlowDown"), code(503, "SlowDown"), code(503, "SlowDown"),
                                          Reply::respond(200)}, "", 7},
        {"a throttled try, then 500s", {Reply::respond(429), Reply::respond(500)}, "service error", 3},
    };
    for (const Row& row : rows) {
        // The index counts requests from 0 and is clamped to the last reply. For 503, 503, 200 the
        // indexes 0, 1 and 2 pick one each; for a row with one reply, each index picks that one. A
        // new server per row starts the count afresh.
        LoopbackServer server([&](std::size_t index, const ReceivedRequest&) {
            return row.replies[std::min(index, row.replies.size() - 1)];
        });
        Client client = clientFor(server.endpoint(), "a", "b", kQuickRetry);
        auto result = client.putObject("bucket", "key", "same bytes", "text/plain");
        // A success is written as an empty text, so one comparison covers both kinds of row.
        EXPECT_EQ(result.has_value() ? "" : result.error().text(), row.outcome) << row.label;
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), row.requests) << row.label;
        // Each attempt has to send the body from its beginning. A retry that carried on where the
        // first attempt stopped would arrive with an empty or shortened body.
        for (const auto& request : requests) EXPECT_EQ(request.body, "same bytes") << row.label;
    }
}

// S3 can open its answer to a completion with status 200 and report a failure in the body
// afterwards. The status then says nothing, so the client has to read the body and decide by the
// code it finds.
TEST(S3Failures, AnErrorInsideA200CompletionIsRetriedByItsCode) {
    struct Row {
        const char* code;
        std::string_view outcome;  // "" for success
        std::size_t requests;
        // Read only when the call fails; the 0 in the rows that succeed is never compared.
        long status;  // of the final error
    };
    const Row rows[] = {
        {"InternalError", "", 2, 0},
        {"ServiceUnavailable", "", 2, 0},
        {"SlowDown", "", 2, 0},
        {"InvalidPart", "service error", 1, 200},
        {"NoSuchUpload", "service error", 1, 200},
    };
    // The XML declaration and the line break in front of the root element belong to the test: the
    // error must be recognised behind them.
    const auto errorIn200 = [](const char* code) {
        return Reply::respond(200, fmt::format("<?xml version=\"1.0\"?>\n<Error><Code>{}</Code><Message>m</Message></Error>", code));
    };
    const Reply completed = Reply::respond(200, "<CompleteMultipartUploadResult><ETag>\"e\"</ETag></CompleteMultipartUploadResult>");
    for (const Row& row : rows) {
        // The first request gets the error and later ones a proper completion. A retried code
        // therefore ends in success after 2 requests, while a code that is not retried ends after
        // 1.
        LoopbackServer server([&](std::size_t index, const ReceivedRequest&) { return index == 0 ? errorIn200(row.code) : completed; });
        Client client = clientFor(server.endpoint(), "a", "b", kQuickRetry);
        auto result = client.completeMultipartUpload("bucket", "key", "id", {{"\"e\"", 1}});
        EXPECT_EQ(result.has_value() ? "" : result.error().text(), row.outcome) << row.code;
        if (!result) EXPECT_EQ(result.error().status, row.status) << row.code;
        EXPECT_EQ(server.requests().size(), row.requests) << row.code;
    }

    // Always the error: every attempt is made, and the error keeps the status its code comes with.
    LoopbackServer always([&](std::size_t, const ReceivedRequest&) { return errorIn200("InternalError"); });
    Client client = clientFor(always.endpoint(), "a", "b", kQuickRetry);
    auto result = client.completeMultipartUpload("bucket", "key", "id", {{"\"e\"", 1}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "service error");
    // The HTTP answer said 200, but InternalError is a code that comes with 500, and that is the
    // status reported. InvalidPart and NoSuchUpload in the rows above keep the 200 they arrived
    // with.
    EXPECT_EQ(result.error().status, 500);
    EXPECT_EQ(result.error().code, "InternalError");
    EXPECT_EQ(always.requests().size(), 3u);
}

TEST(S3Failures, OnlyTimeWithoutProgressCountsAsAStall) {
    // The answer comes after longer than the stall limit: a request whose body
    // was sent waits for it, one without a body has stalled.
    const StallLimits limits{.stall = std::chrono::milliseconds(300), .answer = std::chrono::seconds(5)};
    // 1200 ms is four times the stall limit of 300 ms, yet well inside the 5 seconds allowed for
    // an answer. Which of the two limits applies decides each of the three requests below.
    LoopbackServer late([](std::size_t, const ReceivedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        return Reply::respond(200).with("ETag", "\"e\"");
    });
    Client client = clientFor(late.endpoint(), "a", "b", RetryPolicy{.maxAttempts = 1}, limits);
    // A body of 100,000 bytes here and one of four bytes in the next call: the longer limit
    // applies once a body has been sent, whatever its size.
    auto put = client.putObject("bucket", "key", std::string(100000, 'x'), "text/plain");
    EXPECT_TRUE(put.has_value()) << put.error().detail;
    auto part = client.uploadPart("bucket", "key", "id", 1, "body");
    EXPECT_TRUE(part.has_value()) << part.error().detail;
    // HeadBucket sends no body, so the 300 ms limit applies and the request gives up before the
    // server answers.
    auto head = client.headBucket("bucket");
    ASSERT_FALSE(head.has_value());
    EXPECT_EQ(head.error().text(), "request has timed out");

    // A sent body whose answer never comes times out at the longer limit.
    LoopbackServer silent([](std::size_t, const ReceivedRequest&) { return Reply::hang(); });
    Client quiet = clientFor(silent.endpoint(), "a", "b", RetryPolicy{.maxAttempts = 1},
                             {.stall = std::chrono::milliseconds(300), .answer = std::chrono::seconds(1)});
    auto unanswered = quiet.putObject("bucket", "key", "body", "text/plain");
    ASSERT_FALSE(unanswered.has_value());
    EXPECT_EQ(unanswered.error().text(), "request has timed out");
}

TEST(S3Failures, TimeoutsAndTransportFailuresAreRetryable) {
    EXPECT_TRUE(isRetryable({.kind = ErrorKind::TimeoutError}));
    EXPECT_TRUE(isRetryable({.kind = ErrorKind::DispatchFailure}));
    // The cancelled flag outweighs the kind: the same DispatchFailure that is retried on the line
    // above is final once the caller has cancelled.
    EXPECT_FALSE(isRetryable({.kind = ErrorKind::DispatchFailure, .cancelled = true}));
    EXPECT_FALSE(isRetryable({.kind = ErrorKind::ConstructionFailure}));
}

TEST(S3Failures, AnswersThatCannotBeReadAreResponseErrors) {
    struct Row {
        const char* label;
        Reply reply;
        // Gives the rows one signature for different operations. Just the error matters here, so a
        // result that carries a value is reduced to void, as create does below.
        std::function<std::expected<void, Error>(Client&)> send;
        std::string_view outcome;
    };
    const auto create = [](Client& c) -> std::expected<void, Error> {
        auto r = c.createMultipartUpload("bucket", "key", "text/plain");
        if (!r) return std::unexpected(r.error());
        return {};
    };
    // The line runs between an answer that began and could not be read, and no answer at all. The
    // first reply promises 100 bytes and delivers the five of "short", which is a response error;
    // a connection dropped without a byte is a dispatch failure. A readable error in a 200 is
    // neither and stays a service error.
    const Row rows[] = {
        {"body cut short", Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"),
         create, "response error"},
        {"not HTTP", Reply::raw("SSH-2.0-OpenSSH\r\n\r\n"), [](Client& c) { return c.headBucket("bucket"); },
         "response error"},
        {"XML that does not parse", Reply::respond(200, "<InitiateMultipartUploadResult><UploadId>"), create,
         "response error"},
        {"no answer at all", Reply::drop(), [](Client& c) { return c.headBucket("bucket"); }, "dispatch failure"},
        {"error inside a 200", Reply::respond(200, "<Error><Code>AccessDenied</Code></Error>"),
         [](Client& c) { return c.completeMultipartUpload("bucket", "key", "id", {{"\"e\"", 1}}); }, "service error"},
    };
    for (const Row& row : rows) {
        LoopbackServer server([&](std::size_t, const ReceivedRequest&) { return row.reply; });
        Client client = clientFor(server.endpoint(), "a", "b", RetryPolicy{.maxAttempts = 1});
        auto result = row.send(client);
        ASSERT_FALSE(result.has_value()) << row.label;
        EXPECT_EQ(result.error().text(), row.outcome) << row.label << ": " << result.error().detail;
    }
}

TEST(S3Failures, MissingUploadIdOrEtagIsLeftToTheCaller) {
    // One reply serves both calls. Its XML has no UploadId, which the first call looks for, and it
    // carries no ETag header, which the second one looks for.
    LoopbackServer server([](std::size_t, const ReceivedRequest&) {
        return Reply::respond(200, "<InitiateMultipartUploadResult><Key>k</Key></InitiateMultipartUploadResult>");
    });
    Client client = clientFor(server.endpoint(), "a", "b");
    auto created = client.createMultipartUpload("bucket", "key", "text/plain");
    ASSERT_TRUE(created.has_value());
    // A 200 without the expected value counts as a success with an empty optional. Callers must
    // check uploadId and etag before they use them.
    EXPECT_FALSE(created->uploadId);
    auto part = client.uploadPart("bucket", "key", "id", 1, "x");
    ASSERT_TRUE(part.has_value());
    EXPECT_FALSE(part->etag);
}

TEST(S3Cancel, StopsARequestInFlightAndNoRetryFollows) {
    LoopbackServer server([](std::size_t, const ReceivedRequest&) { return Reply::hang(); });
    Client client = clientFor(server.endpoint(), "a", "b");
    CancelToken token;
    // The call blocks on a server that never answers, so it runs on its own thread. The future is
    // declared after the token, the client and the server and is destroyed before them; its
    // destructor waits for the thread, which therefore never outlives what it refers to.
    auto pending = std::async(std::launch::async, [&] { return client.putObject("bucket", "key", "x", "text/plain", &token); });
    while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Cancelled only after the server has seen the request. Any earlier, this could turn into the
    // case of a token cancelled beforehand, which is tested below.
    token.cancel();
    auto result = pending.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_EQ(server.requests().size(), 1u);

    // A token cancelled beforehand sends nothing.
    auto later = client.headBucket("bucket", &token);
    // The token stays cancelled after its first use, so the same one serves here. The request
    // count below is still 1, which shows that nothing was sent.
    ASSERT_FALSE(later.has_value());
    EXPECT_TRUE(later.error().cancelled);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(S3Cancel, EndsTheBackOffBetweenAttempts) {
    LoopbackServer server([](std::size_t, const ReceivedRequest&) { return Reply::respond(503); });
    // a back-off that would outlast the test's patience
    Client client = clientFor(server.endpoint(), "a", "b",
                              RetryPolicy{.maxAttempts = 3, .initialBackoff = std::chrono::hours(1),
                                          .maxBackoff = std::chrono::hours(1)});
    CancelToken token;
    auto pending = std::async(std::launch::async, [&] { return client.headBucket("bucket", &token); });
    while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The server answers 503 at once, so the client is in its pause of an hour or about to enter
    // it. That get() returns at all shows that cancelling ends the pause.
    token.cancel();
    auto result = pending.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().cancelled);
    EXPECT_EQ(server.requests().size(), 1u);
}

// Four tasks send five parts each through one client, 20 requests in all. At most four are under
// way at a time, so more than four connections would mean that finished ones are not reused.
TEST(S3Connections, ConcurrentRequestsShareOneClientAndKeepTheirConnections) {
    LoopbackServer server([](std::size_t, const ReceivedRequest&) { return Reply::respond(200).with("ETag", "\"e\""); });
    Client client = clientFor(server.endpoint(), "a", "b");
    std::vector<std::future<bool>> tasks;
    for (int t = 0; t < 4; ++t)
        tasks.push_back(std::async(std::launch::async, [&client, t] {
            // The task stops at the first failed upload and reports it as false. The client is
            // captured by reference and shared by the tasks; t is copied, because the loop goes on
            // changing it.
            for (int i = 0; i < 5; ++i)
                if (!client.uploadPart("bucket", "k" + std::to_string(t), "id", i + 1, "body")) return false;
            return true;
        }));
    for (auto& task : tasks) EXPECT_TRUE(task.get());
    EXPECT_EQ(server.requests().size(), 20u);
    EXPECT_LE(server.connections(), 4);
}

}  // namespace
