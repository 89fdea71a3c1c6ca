// Building a bucket client: the proxy decision, the Linux stand-in for the
// system proxy values, the endpoint and its override, the account ID check
// and the link base.
#include <gtest/gtest.h>

#include <map>

#include "s3/bucket.hpp"
#include "s3/loopback_server.hpp"

using namespace skiff::s3;
using skiff::s3test::LoopbackServer;
using skiff::s3test::Reply;

namespace {

// Builds a lookup over a fixed map, so the tests do not depend on the real environment. A name
// that is not in the map gives nullopt, while one set to "" gives an empty string; the code under
// test sees the difference. std::less<> lets the map be searched with a string_view.
Environment envOf(std::map<std::string, std::string, std::less<>> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

SystemProxySettings settings(std::optional<std::uint32_t> enable, std::optional<std::string> server,
                             std::string bypass = "") {
    return {enable, std::move(server), std::move(bypass)};
}

TEST(S3Proxy, OnlyAnEnabledSocketAddressIsUsed) {
    struct Row {
        const char* label;
        // There are two levels of absence: nullopt here means the settings could not be read at
        // all, while settings() can also leave out the enable value or the server alone.
        std::optional<SystemProxySettings> read;
        std::optional<std::string> proxy;
    };
    // Every refusal means a direct connection, not an error. Ports run from 1 to 65535, so 0 and
    // 65536 are the values just outside. "::1:8080" is refused because without brackets it can
    // also be read as one IPv6 address with no port.
    const Row rows[] = {
        {"enabled IPv4 address", settings(1, "127.0.0.1:7890"), "http://127.0.0.1:7890"},
        {"bypass list is not applied", settings(1, "10.1.2.3:3128", "*;<local>"), "http://10.1.2.3:3128"},
        {"settings unreadable", std::nullopt, std::nullopt},
        {"disabled", settings(0, "127.0.0.1:7890"), std::nullopt},
        {"enable other than 1", settings(2, "127.0.0.1:7890"), std::nullopt},
        {"enable missing", settings(std::nullopt, "127.0.0.1:7890"), std::nullopt},
        {"server missing", settings(1, std::nullopt), std::nullopt},
        {"host name", settings(1, "proxy.example.com:8080"), std::nullopt},
        {"address without port", settings(1, "127.0.0.1"), std::nullopt},
        {"per-protocol list", settings(1, "http=127.0.0.1:80;https=127.0.0.1:443"), std::nullopt},
        {"port 0", settings(1, "127.0.0.1:0"), std::nullopt},
        {"port out of range", settings(1, "127.0.0.1:65536"), std::nullopt},
        {"IPv6 in brackets", settings(1, "[::1]:8080"), "http://[::1]:8080"},
        {"full IPv6 in brackets", settings(1, "[2001:db8::7]:3128"), "http://[2001:db8::7]:3128"},
        {"IPv6 without brackets", settings(1, "::1:8080"), std::nullopt},
        {"IPv6 without port", settings(1, "[::1]"), std::nullopt},
        {"empty server", settings(1, ""), std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(decideProxy(row.read), row.proxy) << row.label;
}

TEST(S3Proxy, EnvironmentStandsInForTheSystemValues) {
    struct Row {
        const char* label;
        std::map<std::string, std::string, std::less<>> vars;
        std::optional<std::string> proxy;
    };
    const Row rows[] = {
        {"nothing set", {}, std::nullopt},
        {"https_proxy with scheme and slash", {{"https_proxy", "http://127.0.0.1:3128/"}}, "http://127.0.0.1:3128"},
        {"HTTPS_PROXY when https_proxy is empty", {{"https_proxy", ""}, {"HTTPS_PROXY", "127.0.0.2:8080"}},
         "http://127.0.0.2:8080"},
        {"all_proxy as the last resort", {{"ALL_PROXY", "127.0.0.3:1080"}}, "http://127.0.0.3:1080"},
        {"https_proxy before all_proxy", {{"https_proxy", "127.0.0.1:1"}, {"all_proxy", "127.0.0.3:1080"}},
         "http://127.0.0.1:1"},
        {"http_proxy is not a system value", {{"http_proxy", "127.0.0.1:3128"}}, std::nullopt},
        {"host name means direct", {{"https_proxy", "http://localhost:3128"}}, std::nullopt},
        {"another scheme means direct", {{"https_proxy", "socks5://127.0.0.1:1080"}}, std::nullopt},
        {"IPv6 https_proxy", {{"https_proxy", "http://[::1]:3128/"}}, "http://[::1]:3128"},
        {"no_proxy does not bypass", {{"https_proxy", "127.0.0.1:3128"}, {"no_proxy", "*"}}, "http://127.0.0.1:3128"},
    };
    // Runs the two steps together: the variables are first turned into system settings, then
    // judged by the same rules as in the test above.
    for (const Row& row : rows) EXPECT_EQ(decideProxy(readSystemProxy(envOf(row.vars))), row.proxy) << row.label;
    // The bypass list is carried along in the settings, although the no_proxy row above shows that
    // the decision does not apply it.
    EXPECT_EQ(proxyFromEnvironment(envOf({{"no_proxy", "localhost,.lan"}})).proxyOverride, "localhost,.lan");
}

// A proxy typed in Settings is taken only as http://host:port.
TEST(S3Proxy, ManualProxyIsHttpHostAndPort) {
    // The second value is the URL that is kept, or nullopt when the text is refused. Unlike the
    // system values, a host name is accepted here but the scheme is required. One final slash is
    // dropped; a longer path, a query or a user name makes the whole text invalid.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"http://127.0.0.1:3128", "http://127.0.0.1:3128"},
        {"http://proxy.corp.example:8080/", "http://proxy.corp.example:8080"},
        {"http://[::1]:3128", "http://[::1]:3128"},
        {"http://[2001:db8::7]:80", "http://[2001:db8::7]:80"},
        {"127.0.0.1:3128", std::nullopt},
        {"https://127.0.0.1:3128", std::nullopt},
        {"socks5://127.0.0.1:1080", std::nullopt},
        {"http://127.0.0.1", std::nullopt},
        {"http://127.0.0.1:0", std::nullopt},
        {"http://127.0.0.1:65536", std::nullopt},
        {"http://::1:3128", std::nullopt},
        {"http://user:pw@127.0.0.1:3128", std::nullopt},
        {"http://127.0.0.1:3128/path", std::nullopt},
        {"http://127.0.0.1:3128?x=1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [typed, kept] : rows) {
        auto url = manualProxy(typed);
        // Maps a refusal to nullopt, so accepted and refused texts are compared in the same way.
        EXPECT_EQ(url ? std::optional(*url) : std::nullopt, kept) << typed;
        // error() may only be read when there is no value. The message has to show the expected
        // form.
        if (!url) EXPECT_NE(url.error().find("http://host:port"), std::string::npos) << url.error();
    }
}

// Valid R2 arguments with no endpoint and no proxy given; tests that need other values change a
// copy.
const skiff::contract::BucketArgs kArgs{"skiff-bucket", "0123abcd", "AKID", "secret"};

TEST(S3BucketClient, LinkBaseIsTheDomainWhenSentElseTheAccountAddress) {
    auto env = envOf({});
    EXPECT_EQ(buildBucketClient(kArgs, std::nullopt, env)->linkBase, "https://0123abcd.r2.cloudflarestorage.com");
    // An empty domain is not the same as none: it is kept as an empty base, and only nullopt falls
    // back to the account address.
    EXPECT_EQ(buildBucketClient(kArgs, "", env)->linkBase, "");
    EXPECT_EQ(buildBucketClient(kArgs, "https://cdn.example.com", env)->linkBase, "https://cdn.example.com");
    EXPECT_EQ(buildBucketClient(kArgs, std::nullopt, env)->bucketName, "skiff-bucket");
}

// With a proxy, the first thing the client sends is the CONNECT to the R2 host,
// which shows the endpoint and the bucket's place in the host name.
TEST(S3BucketClient, HttpsGoesToTheR2HostThroughAConnectTunnel) {
    // Answering the CONNECT with 403 refuses the tunnel, so no TLS handshake follows and nothing
    // reaches the real host.
    LoopbackServer proxy([](std::size_t, const skiff::s3test::ReceivedRequest&) { return Reply::respond(403); });
    auto env = envOf({{"https_proxy", "127.0.0.1:" + std::to_string(proxy.port())}});
    // A single attempt, so that a failed send is not repeated and the exact request count below
    // holds.
    auto bucket = buildBucketClient(kArgs, std::nullopt, env, RetryPolicy{.maxAttempts = 1});
    auto result = bucket->s3->headBucket(bucket->bucketName);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(), "dispatch failure");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    // The bucket is the first label of the host name, and the port is the default one for https.
    EXPECT_EQ(proxy.requests()[0].target, "skiff-bucket.0123abcd.r2.cloudflarestorage.com:443");
}

TEST(S3BucketClient, EndpointOverridePrefersTheS3Variable) {
    LoopbackServer server([](std::size_t, const skiff::s3test::ReceivedRequest&) { return Reply::respond(200); });
    // The first row sets both variables and only the S3 one leads to this server. The second
    // leaves the S3 one empty, so the general one must be used.
    for (const auto& vars : std::vector<std::map<std::string, std::string, std::less<>>>{
             {{"AWS_ENDPOINT_URL_S3", server.endpoint()}, {"AWS_ENDPOINT_URL", "http://127.0.0.1:1"}},
             {{"AWS_ENDPOINT_URL_S3", ""}, {"AWS_ENDPOINT_URL", server.endpoint()}},
         }) {
        auto bucket = buildBucketClient(kArgs, std::nullopt, envOf(vars), RetryPolicy{.maxAttempts = 1});
        auto result = bucket->s3->headBucket(bucket->bucketName);
        EXPECT_TRUE(result.has_value()) << result.error().detail;
        // links keep the R2 form
        EXPECT_EQ(bucket->linkBase, "https://0123abcd.r2.cloudflarestorage.com");
    }
    // One request from each row: had either gone elsewhere, the count would be short.
    ASSERT_EQ(server.requests().size(), 2u);
    // With an override the bucket is in the path, not in the host name as on R2.
    EXPECT_EQ(server.requests()[0].target, "/skiff-bucket");
}

// The account ID becomes part of a host name; anything that would change which
// host is addressed fails before a byte is sent, also with an endpoint override.
TEST(S3BucketClient, AccountIdThatFormsNoR2HostFailsToConstruct) {
    LoopbackServer server([](std::size_t, const skiff::s3test::ReceivedRequest&) { return Reply::respond(200); });
    // The second environment points at the loopback server, so a request sent in spite of a bad
    // account ID would be recorded there.
    for (const Environment& env : {envOf({}), envOf({{"AWS_ENDPOINT_URL_S3", server.endpoint()}})}) {
        // Each value would break or redirect the host name: a dot adds a label, "/" and "?" end
        // the host, ":" starts a port and "@" turns what precedes it into a user name. The last
        // two are a non-ASCII letter and a label one character over the limit of 63.
        for (const std::string& account : std::vector<std::string>{"", "evil.example/x?", "evil.example", "acct:8443", "a b", "acct@evil",
                                    "ac\xc3\xa7t", std::string(64, 'a')}) {
            auto args = kArgs;
            args.accountId = account;
            // Building still returns a client for bad input; the error comes out of the first
            // operation.
            auto bucket = buildBucketClient(args, std::nullopt, env);
            auto result = bucket->s3->headBucket(bucket->bucketName);
            ASSERT_FALSE(result.has_value()) << account;
            EXPECT_EQ(result.error().text(), "failed to construct request") << account;
        }
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(isValidAccountId("0123-abcd-XYZ"));
    // 63 characters is the longest ID accepted, the counterpart of the 64 refused above.
    EXPECT_TRUE(isValidAccountId(std::string(63, 'a')));
}

TEST(S3BucketClient, EmptyBucketNameOrKeyFailsToConstruct) {
    LoopbackServer server([](std::size_t, const skiff::s3test::ReceivedRequest&) { return Reply::respond(200); });
    auto args = kArgs;
    args.bucketName = "";
    // The override leads to the loopback server, so the empty request list at the end shows that
    // neither call sent anything.
    auto bucket = buildBucketClient(args, std::nullopt, envOf({{"AWS_ENDPOINT_URL_S3", server.endpoint()}}));
    EXPECT_EQ(bucket->s3->headBucket(bucket->bucketName).error().text(), "failed to construct request");
    // The bucket name is given here, so the empty key is the only reason left to fail.
    EXPECT_EQ(bucket->s3->putObject("b", "", "x", "text/plain").error().text(), "failed to construct request");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace

namespace {

// Arguments for a bucket on another service. The account ID is emptied, which would fail for R2,
// so a request that succeeds shows it is not checked when an endpoint is set.
skiff::contract::BucketArgs onEndpoint(std::string url, std::string region, bool pathStyle) {
    auto args = kArgs;
    args.accountId = "";
    args.endpoint = skiff::contract::ServiceEndpoint{std::move(url), std::move(region), pathStyle};
    return args;
}

// Another service's bucket: requests go to its endpoint, signed for its region,
// with the bucket in the path when asked; links start at the bucket's address.
TEST(S3BucketClient, AnotherServiceIsReachedAtItsEndpointAndRegion) {
    LoopbackServer server([](std::size_t, const skiff::s3test::ReceivedRequest&) { return Reply::respond(200); });
    auto args = onEndpoint(server.endpoint(), "eu-central-1", true);
    auto bucket = buildBucketClient(args, std::nullopt, envOf({}), RetryPolicy{.maxAttempts = 1});
    auto result = bucket->s3->headBucket(bucket->bucketName);
    ASSERT_TRUE(result.has_value()) << result.error().detail;
    // In path style the bucket follows the endpoint in the link base as well.
    EXPECT_EQ(bucket->linkBase, server.endpoint() + "/skiff-bucket");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/skiff-bucket");
    // The region is part of the credential scope in the Authorization header, so this shows which
    // region the request was signed for.
    EXPECT_NE(server.requests()[0].header("authorization").find("/eu-central-1/s3/aws4_request"), std::string::npos)
        << server.requests()[0].header("authorization");

    // The override still replaces the endpoint (not the region); links keep the bucket's own address.
    auto replaced = buildBucketClient(onEndpoint("https://s3.ap-south-1.amazonaws.com", "ap-south-1", false), std::nullopt,
                                      envOf({{"AWS_ENDPOINT_URL_S3", server.endpoint()}}), RetryPolicy{.maxAttempts = 1});
    ASSERT_TRUE(replaced->s3->headBucket(replaced->bucketName).has_value());
    // Without path style the bucket goes in front of the endpoint's host:
    // s3.ap-south-1.amazonaws.com becomes skiff-bucket.s3.ap-south-1.amazonaws.com.
    EXPECT_EQ(replaced->linkBase, "https://skiff-bucket.s3.ap-south-1.amazonaws.com");
    // Index 1 is the request of the replaced client, the second one this server received.
    EXPECT_NE(server.requests()[1].header("authorization").find("/ap-south-1/s3/aws4_request"), std::string::npos);

    // A path in the endpoint is kept, and the bucket is added after it.
    EXPECT_EQ(buildBucketClient(onEndpoint("https://minio.lan:9000/base", "us-east-1", true), std::nullopt, envOf({}))->linkBase,
              "https://minio.lan:9000/base/skiff-bucket");
    // A link domain that is sent wins over the bucket's own address here too.
    EXPECT_EQ(buildBucketClient(onEndpoint("https://minio.lan", "us-east-1", false), "https://cdn.example.com", envOf({}))->linkBase,
              "https://cdn.example.com");

    // An endpoint that is no URL, or a region that is no region name, fails before a byte is sent.
    for (const auto& args : {onEndpoint("minio.lan:9000", "us-east-1", true), onEndpoint(server.endpoint(), "a/b", true),
                             onEndpoint(server.endpoint(), "EU-WEST-2", true)}) {
        auto broken = buildBucketClient(args, std::nullopt, envOf({}));
        EXPECT_EQ(broken->s3->headBucket(broken->bucketName).error().text(), "failed to construct request") << args.endpoint->region;
    }
    // Still the two requests from above, so none of the broken clients sent anything.
    EXPECT_EQ(server.requests().size(), 2u);
}

// The proxy setting: "system" as before, "none" ignores the system's proxy,
// "manual" uses the typed one (an IPv6 one in brackets too), and a manual one
// that is unusable sends nothing at all.
TEST(S3BucketClient, ProxySettingChoosesTheWay) {
    // All four servers answer alike, so the result does not tell the routes apart; only the server
    // that recorded the request does.
    const auto ok = [](std::size_t, const skiff::s3test::ReceivedRequest&) { return Reply::respond(200); };
    LoopbackServer direct(ok), system(ok), manual(ok), manual6(ok, /*ipv6=*/true);
    // The endpoint is plain http, so a proxy receives the request itself with an absolute URL
    // instead of a CONNECT. The system proxy is set for every case, which makes "none" and
    // "manual" prove that they pass it by.
    auto env = envOf({{"AWS_ENDPOINT_URL_S3", direct.endpoint()}, {"https_proxy", "127.0.0.1:" + std::to_string(system.port())}});
    // Sends one HEAD request with the given proxy setting through a newly built client. The
    // environment is the same each time, so only the setting changes the route.
    const auto head = [&](skiff::contract::ProxyMode mode, std::string url) {
        auto args = kArgs;
        args.proxy = {mode, std::move(url)};
        auto bucket = buildBucketClient(args, std::nullopt, env, RetryPolicy{.maxAttempts = 1});
        return bucket->s3->headBucket(bucket->bucketName);
    };
    using skiff::contract::ProxyMode;
    const std::string target = direct.endpoint() + "/skiff-bucket";  // the absolute form a proxy is sent
    // The table holds functions, not results, so each request goes out inside the loop below.
    const std::pair<const char*, std::function<std::expected<void, Error>()>> sends[] = {
        {"system", [&] { return head(ProxyMode::System, ""); }},
        {"none", [&] { return head(ProxyMode::None, ""); }},
        {"manual IPv4", [&] { return head(ProxyMode::Manual, manual.endpoint()); }},
        {"manual IPv6", [&] { return head(ProxyMode::Manual, manual6.endpoint()); }},
    };
    for (const auto& [label, send] : sends) {
        auto result = send();
        EXPECT_TRUE(result.has_value()) << label << ": " << result.error().detail;
    }
    // Exactly one request on each server means each setting took its own way. The sizes are
    // asserted before the first element is read, since indexing an empty list is undefined.
    ASSERT_EQ(system.requests().size(), 1u);
    EXPECT_EQ(system.requests()[0].target, target);
    ASSERT_EQ(direct.requests().size(), 1u);
    // A server addressed directly gets only the path, unlike the absolute form the proxies
    // receive.
    EXPECT_EQ(direct.requests()[0].target, "/skiff-bucket");
    ASSERT_EQ(manual.requests().size(), 1u);
    EXPECT_EQ(manual.requests()[0].target, target);
    ASSERT_EQ(manual6.requests().size(), 1u);
    EXPECT_EQ(manual6.requests()[0].target, target);

    auto refused = head(ProxyMode::Manual, "127.0.0.1:" + std::to_string(manual.port()));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "failed to construct request");
    EXPECT_NE(refused.error().detail.find("http://host:port"), std::string::npos) << refused.error().detail;
    // One request each on direct, system and manual, the same as before the refused call.
    EXPECT_EQ(direct.requests().size() + system.requests().size() + manual.requests().size(), 3u);
}

}  // namespace
