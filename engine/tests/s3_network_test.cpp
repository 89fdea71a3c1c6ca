// The bucket client on the roads a user's network offers: TLS verified
// against the system's roots plus AWS_CA_BUNDLE, the system proxy with a
// CONNECT tunnel, and never a proxy libcurl finds in the environment. Then
// r2_ping itself, and the figures of one ping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>

#include "command_harness.hpp"
#include "s3/bucket.hpp"
#include "s3/loopback_server.hpp"
#include "s3/servers.hpp"

using namespace skiff;
using commandtest::ScopedEnv;
using s3test::servers;

namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

// Stands in for the process environment, so a test decides exactly which variables the bucket
// client sees. The map is moved into the closure, which then depends on nothing of the caller's. A
// name that is not in the map is reported as unset.
s3::Environment envOf(Vars vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// The arguments that the service accepts. The account ID just has to be well-formed, as the tests
// that use these arguments name the endpoint through AWS_ENDPOINT_URL_S3.
contract::BucketArgs goodArgs() {
    return {servers().bucket, "0123abcd", servers().accessKey, servers().secretKey};
}

// Builds a new bucket client for each call, so no connection or proxy setting is carried over from
// an earlier ping with other variables.
std::expected<void, s3::Error> ping(const Vars& vars) {
    auto bucket = s3::buildBucketClient(goodArgs(), std::nullopt, envOf(vars));
    return bucket->s3->headBucket(bucket->bucketName);
}

// Counts the places where the text occurs, overlapping ones included, because the search goes on
// one character after each hit: "aa" is found twice in "aaa". The log lines counted here do not
// overlap.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(S3Tls, VerifiedAgainstTheExtraBundleAndNeverWithoutIt) {
    const std::string tls = servers().tls;
    auto trusted = ping({{"AWS_ENDPOINT_URL_S3", tls}, {"AWS_CA_BUNDLE", servers().caBundle}});
    EXPECT_TRUE(trusted.has_value()) << trusted.error().detail;

    for (const Vars& vars : {Vars{{"AWS_ENDPOINT_URL_S3", tls}},
                             Vars{{"AWS_ENDPOINT_URL_S3", tls}, {"AWS_CA_BUNDLE", "/nonexistent/ca.pem"}},
                             // the certificate names 127.0.0.1 and localhost, not this host
                             Vars{{"AWS_ENDPOINT_URL_S3", "https://127.0.0.2" + tls.substr(tls.rfind(':'))},
                                  {"AWS_CA_BUNDLE", servers().caBundle}}}) {
        auto refused = ping(vars);
        ASSERT_FALSE(refused.has_value()) << vars.begin()->second;
        // A failed verification ends before any HTTP is exchanged, so it is reported like a
        // connection that could not be made.
        EXPECT_EQ(refused.error().text(), "dispatch failure") << refused.error().detail;
    }
}

TEST(S3Proxy, SystemProxyCarriesHttpsThroughAConnectTunnel) {
    const std::string tls = servers().tls;
    // Cuts off the scheme and leaves host and port, the form in which a CONNECT request names its
    // target.
    const std::string tlsHostPort = tls.substr(std::string("https://").size());
    const std::string proxy = "127.0.0.1:" + std::to_string(servers().proxyPort);
    const std::string connect = "CONNECT " + tlsHostPort;  // tinyproxy's log of a tunnel
    const Vars base{{"AWS_ENDPOINT_URL_S3", tls}, {"AWS_CA_BUNDLE", servers().caBundle}};

    // The proxy's log goes on growing while the servers run, so the test compares counts before
    // and after instead of expecting a fixed number.
    auto before = count(s3test::readFile(servers().proxyLog), connect);
    Vars viaProxy = base;
    viaProxy["https_proxy"] = "http://" + proxy;
    auto result = ping(viaProxy);
    EXPECT_TRUE(result.has_value()) << result.error().detail;
    auto afterProxy = count(s3test::readFile(servers().proxyLog), connect);
    // The ping would succeed over a direct connection too. The one new CONNECT in the log is what
    // shows that it went through the proxy.
    EXPECT_EQ(afterProxy, before + 1) << s3test::readFile(servers().proxyLog);

    // A host name is not a socket address: the connection is direct.
    Vars named = base;
    named["https_proxy"] = "http://localhost:" + std::to_string(servers().proxyPort);
    result = ping(named);
    EXPECT_TRUE(result.has_value()) << result.error().detail;
    // The ping above succeeded and the log has no further tunnel, so the proxy named by a host
    // name was passed over.
    EXPECT_EQ(count(s3test::readFile(servers().proxyLog), connect), afterProxy);

    // A proxy that is set but does not answer is not bypassed.
    Vars dead = base;
    // A proxy without a scheme is accepted as well. Had this value been ignored, the direct
    // connection would have succeeded, as it did for the host name above.
    dead["https_proxy"] = "127.0.0.1:1";
    result = ping(dead);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "dispatch failure");
}

TEST(S3Proxy, LibcurlNeverTakesAProxyFromTheEnvironment) {
    // What libcurl itself would read; the system values (the injected
    // environment) say: no proxy.
    ScopedEnv http("http_proxy", "http://127.0.0.1:1");
    // These go into the real process environment, where libcurl looks for them by itself. Nothing
    // is expected to listen on port 1, so a request that took one of these proxies would fail.
    ScopedEnv https("https_proxy", "http://127.0.0.1:1");
    ScopedEnv all("ALL_PROXY", "http://127.0.0.1:1");
    // One plain and one TLS endpoint, because libcurl chooses between http_proxy and https_proxy
    // by the scheme of the URL.
    for (const Vars& vars : {Vars{{"AWS_ENDPOINT_URL_S3", servers().moto}},
                             Vars{{"AWS_ENDPOINT_URL_S3", servers().tls}, {"AWS_CA_BUNDLE", servers().caBundle}}}) {
        auto result = ping(vars);
        EXPECT_TRUE(result.has_value()) << vars.begin()->second << ": " << result.error().detail;
    }
}

commands::Result r2Ping(const commands::Json& args) { return commandtest::callCommand("r2_ping", args); }

TEST(S3Ping, AnswersNullOrTheTextOfTheFailure) {
    const auto& s = servers();
    ScopedEnv endpoint("AWS_ENDPOINT_URL_S3", s.moto);
    // Builds the command's arguments from the three values that the rows vary; the access key is
    // right in all of them.
    const auto args = [&](std::string bucket, std::string account, std::string secret) {
        return commands::Json{{"bucketName", bucket}, {"accountId", account}, {"accessKey", s.accessKey},
                              {"secretKey", secret}};
    };
    struct Row {
        const char* label;
        commands::Json args;
        std::optional<std::string> error;
    };
    // A whole record as a caller may hold it, with fields the ping does not need. Its s3Api names
    // another host, yet the ping is expected to succeed at the endpoint from the environment.
    auto record = args(s.bucket, "0123abcd", s.secretKey);
    record["id"] = "b1", record["type"] = "r2", record["customDomain"] = "", record["s3Api"] = "https://x";
    // The account ID is checked even though the endpoint comes from the environment here. A slash
    // or question mark in it would end the host part of an address built from it, so such an ID is
    // refused before a request is made, just as an empty one is.
    const Row rows[] = {
        {"right keys and bucket", args(s.bucket, "0123abcd", s.secretKey), std::nullopt},
        {"a whole bucket record", record, std::nullopt},
        {"wrong secret", args(s.bucket, "0123abcd", s.secretKey + "x"), "service error"},
        {"bucket that does not exist", args("skiff-missing", "0123abcd", s.secretKey), "service error"},
        {"empty bucket name", args("", "0123abcd", s.secretKey), "failed to construct request"},
        {"empty account ID", args(s.bucket, "", s.secretKey), "failed to construct request"},
        {"account ID that names another host", args(s.bucket, "evil.example/x?", s.secretKey),
         "failed to construct request"},
    };
    for (const Row& row : rows) {
        auto result = r2Ping(row.args);
        if (!row.error) {
            ASSERT_TRUE(result.has_value()) << row.label << ": " << result.error();
            // A command's result can hold more than JSON, so the alternative is checked before it
            // is read. A ping that succeeds answers null.
            ASSERT_TRUE(std::holds_alternative<commands::Json>(*result)) << row.label;
            EXPECT_TRUE(std::get<commands::Json>(*result).is_null()) << row.label;
        } else {
            ASSERT_FALSE(result.has_value()) << row.label;
            EXPECT_EQ(result.error(), *row.error) << row.label;
        }
    }
}

TEST(S3Ping, NoServiceIsADispatchFailure) {
    ScopedEnv endpoint("AWS_ENDPOINT_URL_S3", "http://127.0.0.1:1");
    auto result = r2Ping({{"bucketName", "b"}, {"accountId", "a"}, {"accessKey", "k"}, {"secretKey", "s"}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "dispatch failure");
}

// One r2_ping is one request; a second request on the same bucket client reuses
// the connection where the server keeps it. The times are printed for the
// record, never asserted.
TEST(S3Figures, OnePingIsOneRequestAndAKeptConnectionIsReused) {
    struct Row {
        std::string label;
        Vars vars;
        bool serverKeepsConnections;
    };
    // The last field says whether the server in that row keeps connections open, which decides
    // what the second request may expect.
    for (const auto& [label, vars, keeps] : std::vector<Row>{
             {"http, moto (closes every connection)", {{"AWS_ENDPOINT_URL_S3", servers().moto}}, false},
             {"http, nginx in front of moto", {{"AWS_ENDPOINT_URL_S3", servers().keepAlive}}, true},
             {"https, nginx in front of moto",
              {{"AWS_ENDPOINT_URL_S3", servers().tls}, {"AWS_CA_BUNDLE", servers().caBundle}}, true},
         }) {
        // An odd number of runs has a middle one: after sorting, index 15 / 2 = 7 has seven values
        // on either side.
        constexpr int kRuns = 15;
        std::vector<double> cold, warm;
        for (int i = 0; i < kRuns; ++i) {
            // Counted anew in each run, since the log grows. The access log of moto itself is read
            // in all three rows, so requests that pass through nginx are counted where they
            // finally arrive.
            const std::size_t logged = count(s3test::readFile(servers().motoLog), "\"HEAD /" + servers().bucket);
            // The clock starts before the bucket client is built, so the cold figure covers its
            // setup and the new connection, with the TLS handshake where there is one.
            auto start = std::chrono::steady_clock::now();
            auto bucket = s3::buildBucketClient(goodArgs(), std::nullopt, envOf(vars));
            s3::Client::SendStats first, second;
            ASSERT_TRUE(bucket->s3->send({.method = "HEAD", .bucket = bucket->bucketName}, nullptr, &first));
            auto middle = std::chrono::steady_clock::now();
            // Sent through the same bucket client, since the connections to reuse belong to it.
            // The client built in the next run starts with none.
            ASSERT_TRUE(bucket->s3->send({.method = "HEAD", .bucket = bucket->bucketName}, nullptr, &second));
            auto end = std::chrono::steady_clock::now();
            cold.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
            warm.push_back(std::chrono::duration<double, std::milli>(end - middle).count());

            EXPECT_EQ(first.attempts, 1);
            EXPECT_EQ(first.newConnections, 1) << label;
            // Where the server keeps the connection, the second request opens no new one; where
            // the server closes it, the request has to open one again.
            EXPECT_EQ(second.newConnections, keeps ? 0 : 1) << label << ": the connection is kept";
            // Two sends must leave exactly two entries in the log. A hidden retry or an extra
            // probing request would show up as a third.
            EXPECT_EQ(count(s3test::readFile(servers().motoLog), "\"HEAD /" + servers().bucket), logged + 2)
                << label << ": each HeadBucket is one request at the service";
        }
        std::sort(cold.begin(), cold.end());
        std::sort(warm.begin(), warm.end());
        std::printf("[figures] %s: one HeadBucket = 1 request; median of %d: cold (new bucket client, new "
                    "connection) %.2f ms, kept connection %.2f ms\n",
                    label.c_str(), kRuns, cold[kRuns / 2], warm[kRuns / 2]);
    }
}

}  // namespace

// r2_check: the kind, status and service code behind a failed check, from the
// real service where it can answer, from a stand-in for a skewed clock.
TEST(S3Check, SaysWhatWentWrongInParts) {
    const auto& s = servers();
    ScopedEnv endpoint("AWS_ENDPOINT_URL_S3", s.moto);
    const auto args = [&](std::string bucket, std::string key, std::string secret) {
        return commands::Json{{"bucketName", bucket}, {"accountId", "0123abcd"}, {"accessKey", key}, {"secretKey", secret}};
    };
    struct Row {
        const char* label;
        commands::Json args;
        commands::Json expected;
    };
    // Status and code are taken as JSON so that a row can pass nullptr, which becomes a JSON null.
    // All five keys are present in each answer, also where there is no status or code to give.
    const auto failed = [](const char* kind, commands::Json status, commands::Json code, const char* message) {
        return commands::Json{{"ok", false}, {"kind", kind}, {"status", status}, {"code", code}, {"message", message}};
    };
    // Unlike HeadBucket, the check sends a listing, whose error answer has a body. That is how it
    // can tell two 403 answers apart: SignatureDoesNotMatch for the wrong secret and
    // InvalidAccessKeyId for the unknown key.
    const Row rows[] = {
        {"right keys and bucket", args(s.bucket, s.accessKey, s.secretKey),
         {{"ok", true}, {"kind", nullptr}, {"status", nullptr}, {"code", nullptr}, {"message", nullptr}}},
        {"wrong secret", args(s.bucket, s.accessKey, s.secretKey + "x"),
         failed("serviceError", 403, "SignatureDoesNotMatch", "service error")},
        {"unknown access key", args(s.bucket, "AKIAUNKNOWNUNKNOWN00", s.secretKey),
         failed("serviceError", 403, "InvalidAccessKeyId", "service error")},
        {"missing bucket", args("skiff-missing", s.accessKey, s.secretKey),
         failed("serviceError", 404, "NoSuchBucket", "service error")},
        {"empty bucket name", args("", s.accessKey, s.secretKey),
         failed("constructionFailure", nullptr, nullptr, "failed to construct request")},
    };
    for (const Row& row : rows) {
        auto result = commandtest::callCommand("r2_check", row.args);
        // A failed check is still a command that succeeded: the failure is in the answer, with ok
        // set to false. r2_ping and r2_delete_object report theirs as the command's error instead.
        ASSERT_TRUE(result.has_value()) << row.label << ": " << result.error();
        // Compares the whole object, so a missing or additional key fails the test as surely as a
        // wrong value.
        EXPECT_EQ(std::get<commands::Json>(*result), row.expected) << row.label;
    }

    // Replaces the endpoint set at the top of the test, so the same arguments now lead to a port
    // where no service is expected.
    ScopedEnv nothing("AWS_ENDPOINT_URL_S3", "http://127.0.0.1:1");
    auto unreachable = commandtest::callCommand("r2_check", args("b", "k", "s"));
    ASSERT_TRUE(unreachable.has_value());
    EXPECT_EQ(std::get<commands::Json>(*unreachable), failed("dispatchFailure", nullptr, nullptr, "dispatch failure"));
}

TEST(S3Check, ASkewedClockIsNamedByItsCode) {
    // The scripted answer makes the case repeatable without touching the machine's clock. What is
    // tested is that the code from the body gets through to the caller.
    s3test::LoopbackServer server([](std::size_t, const s3test::ReceivedRequest&) {
        return s3test::Reply::respond(403, "<Error><Code>RequestTimeTooSkewed</Code><Message>skewed</Message></Error>");
    });
    ScopedEnv endpoint("AWS_ENDPOINT_URL_S3", server.endpoint());
    auto result = commandtest::callCommand("r2_check", {{"bucketName", "b"}, {"accountId", "a"}, {"accessKey", "k"},
                                                        {"secretKey", "s"}});
    ASSERT_TRUE(result.has_value());
    const auto& answer = std::get<commands::Json>(*result);
    EXPECT_EQ(answer["code"], "RequestTimeTooSkewed");
    EXPECT_EQ(answer["status"], 403);
    // The listing asks for no keys at all.
    ASSERT_FALSE(server.requests().empty());
    EXPECT_NE(server.requests()[0].target.find("max-keys=0"), std::string::npos) << server.requests()[0].target;
}

// A bucket on another service, checked with the wrong region: Amazon S3 answers
// with one of two codes, which the check passes on for the pages to explain.
TEST(S3Check, AWrongRegionIsNamedByTheServicesCode) {
    const std::pair<int, std::string> answers[] = {
        {301, "PermanentRedirect"},
        {400, "AuthorizationHeaderMalformed"},
    };
    for (const auto& [status, code] : answers) {
        s3test::LoopbackServer server([&](std::size_t, const s3test::ReceivedRequest&) {
            return s3test::Reply::respond(status, "<Error><Code>" + code + "</Code><Region>eu-west-2</Region></Error>");
        });
        // Both variables are blanked for this test, so that the endpoint given in the command's
        // arguments is the one used.
        ScopedEnv s3("AWS_ENDPOINT_URL_S3", "");
        ScopedEnv any("AWS_ENDPOINT_URL", "");
        // With an endpoint of its own the bucket needs no account ID, so an empty one is accepted
        // here, whereas r2_ping refuses it when no endpoint is given.
        auto result = commandtest::callCommand(
            "r2_check", {{"bucketName", "b"}, {"accountId", ""}, {"accessKey", "k"}, {"secretKey", "s"},
                         {"endpoint", {{"url", server.endpoint()}, {"region", "us-east-1"}, {"pathStyle", true}}}});
        ASSERT_TRUE(result.has_value()) << result.error();
        const auto& answer = std::get<commands::Json>(*result);
        EXPECT_EQ(answer["code"], code);
        EXPECT_EQ(answer["status"], status);
        EXPECT_EQ(answer["ok"], false);
        // Exactly one request: the 301 is not followed and the 400 is not retried, as neither
        // could succeed with the same region.
        ASSERT_EQ(server.requests().size(), 1u) << code << " is not tried again";
        // With pathStyle set, the bucket is the first segment of the path and the query follows it
        // directly.
        EXPECT_TRUE(server.requests()[0].target.starts_with("/b?")) << server.requests()[0].target;
        // The signature's scope must carry the region from the arguments. The eu-west-2 in the
        // answer is not taken over for signing.
        EXPECT_NE(server.requests()[0].header("authorization").find("/us-east-1/s3/aws4_request"), std::string::npos);
    }
}

// r2_delete_object against the authenticated service: the object goes; a key
// that is not there is no error (S3 answers 204 alike); a wrong secret is.
TEST(S3DeleteObject, RemovesTheObjectOrSaysWhyNot) {
    const auto& s = servers();
    ScopedEnv endpoint("AWS_ENDPOINT_URL_S3", s.moto);
    const auto args = [&](std::string key, std::string secret) {
        return commands::Json{{"bucketName", s.bucket}, {"accountId", "0123abcd"}, {"accessKey", s.accessKey},
                              {"secretKey", secret}, {"key", key}};
    };
    // No environment is passed to this client, so it reads the process variables and finds the
    // same endpoint as the commands below.
    const contract::BucketArgs bucketArgs{s.bucket, "0123abcd", s.accessKey, s.secretKey};
    auto client = s3::buildBucketClient(bucketArgs, std::nullopt);
    // The slash and the space in the key have to be encoded alike for the upload and the deletion;
    // otherwise the command would ask for a different object and still get a success.
    ASSERT_TRUE(client->s3->putObject(s.bucket, "delete-me/a b.txt", "bytes", "text/plain").has_value());
    ASSERT_NE(s3test::inspectBucket(s.moto, s.accessKey, s.secretKey, s.bucket).find("delete-me/a b.txt"), std::string::npos);

    // The wrong secret comes first, while the object is still there to be found afterwards. This
    // shows that the refused request removed nothing.
    auto wrong = commandtest::callCommand("r2_delete_object", args("delete-me/a b.txt", s.secretKey + "x"));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error(), "service error");
    EXPECT_NE(s3test::inspectBucket(s.moto, s.accessKey, s.secretKey, s.bucket).find("delete-me/a b.txt"), std::string::npos);

    // The first key exists and the second never did, yet both answers are null. Only the look into
    // the bucket after the loop shows that the object is really gone.
    for (const char* key : {"delete-me/a b.txt", "never-there.txt"}) {
        auto done = commandtest::callCommand("r2_delete_object", args(key, s.secretKey));
        ASSERT_TRUE(done.has_value()) << key << ": " << done.error();
        EXPECT_TRUE(std::get<commands::Json>(*done).is_null()) << key;
    }
    EXPECT_EQ(s3test::inspectBucket(s.moto, s.accessKey, s.secretKey, s.bucket).find("delete-me/a b.txt"), std::string::npos);

    // The key is left out altogether. The error names the argument and the command, so the call
    // fails while its arguments are read and not at the service.
    auto missingKey = commandtest::callCommand("r2_delete_object", {{"bucketName", "b"}, {"accountId", "a"},
                                                                    {"accessKey", "k"}, {"secretKey", "s"}});
    ASSERT_FALSE(missingKey.has_value());
    EXPECT_EQ(missingKey.error(), "invalid argument \"key\" of command \"r2_delete_object\": missing required key");
}
