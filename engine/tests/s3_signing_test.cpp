// The client's requests as they arrive on the wire, checked against botocore's
// S3SigV4Auth: the path it would send for the same bucket and key, and the
// Authorization header it computes for the captured request, for R2's region
// "auto" and for the regions of buckets on other services.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "s3/client.hpp"
#include "s3/loopback_server.hpp"
#include "s3/reference.hpp"

using namespace skiff::s3;
using skiff::s3test::LoopbackServer;
using skiff::s3test::Reply;

namespace {

struct Case {
    const char* label;
    bool virtualHost;
    std::string key;    // empty: a bucket request
    QueryParams query;  // the parameters the operation sets, for botocore to encode itself
    std::function<std::expected<void, Error>(Client&, const std::string& key)> send;
};

std::string hex(std::string_view data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (unsigned char c : data) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

template <class T>
std::expected<void, Error> done(const std::expected<T, Error>& result) {
    if (!result) return std::unexpected(result.error());
    return {};
}

const std::string kBucket = "skiff-bucket";
const std::string kUploadId = "2~aB+c/d=e f%";
const std::string kLargeBody(6 * 1024 * 1024 + 3, 'x');

TEST(S3Signing, RequestsMatchBotocore) {
    LoopbackServer server([](std::size_t, const skiff::s3test::ReceivedRequest& request) {
        if (request.method == "POST")  // CreateMultipartUpload and CompleteMultipartUpload answer XML
            return Reply::respond(200, "<R><UploadId>id</UploadId></R>");
        return Reply::respond(200);
    });
    const std::string port = std::to_string(server.port());

    const std::vector<Case> cases = {
        {"HeadBucket, path style", false, "", {}, [](Client& c, auto&) { return c.headBucket(kBucket); }},
        {"HeadBucket, virtual host", true, "", {}, [](Client& c, auto&) { return c.headBucket(kBucket); }},
        {"reserved characters", false, "a b+c%d~e#f?g&h=i;j,k@l$m!n'o(p)q*r", {},
         [](Client& c, auto& k) { return done(c.putObject(kBucket, k, "hello", "text/plain")); }},
        {"unicode, empty body", false, "日本語/ümlaut ﬁle.txt", {},
         [](Client& c, auto& k) { return done(c.putObject(kBucket, k, "", "text/plain")); }},
        {"leading and repeated slashes", false, "//lead//double///", {},
         [](Client& c, auto& k) { return done(c.putObject(kBucket, k, "x", "application/octet-stream")); }},
        {"dot segments", false, "dots/../and/./segments", {},
         [](Client& c, auto& k) { return done(c.putObject(kBucket, k, "x", "application/octet-stream")); }},
        {"large body", false, "big.bin", {},
         [](Client& c, auto& k) { return done(c.putObject(kBucket, k, kLargeBody, "application/octet-stream")); }},
        {"content type with parameters", true, "folder/report v2.pdf", {{"uploads", ""}},
         [](Client& c, auto& k) { return done(c.createMultipartUpload(kBucket, k, "text/plain;  charset=utf-8")); }},
        {"upload part query", false, "parts/x", {{"partNumber", "7"}, {"uploadId", kUploadId}},
         [](Client& c, auto& k) { return done(c.uploadPart(kBucket, k, kUploadId, 7, "part bytes")); }},
        {"complete", true, "parts/x", {{"uploadId", kUploadId}},
         [](Client& c, auto& k) {
             return c.completeMultipartUpload(kBucket, k, kUploadId, {{"\"etag1\"", 1}, {"\"e&<2>\"", 2}});
         }},
        {"abort", false, "parts/x", {{"uploadId", kUploadId}}, [](Client& c, auto& k) { return c.abortMultipartUpload(kBucket, k, kUploadId); }},
    };

    // Every case for R2's "auto", then again for the region of a bucket on another service.
    const std::vector<std::string> otherRegions = {"us-east-1", "eu-west-2", "ap-southeast-1", "cn-north-1", "us-gov-west-1"};
    std::vector<std::pair<std::size_t, std::string>> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) runs.emplace_back(i, "auto");
    for (std::size_t i = 0; i < cases.size(); ++i) runs.emplace_back(i, otherRegions[i % otherRegions.size()]);

    nlohmann::json captured = nlohmann::json::array();
    for (std::size_t run = 0; run < runs.size(); ++run) {
        const auto& [i, region] = runs[run];
        const Case& test = cases[i];
        ClientConfig config;
        config.region = region;
        // *.localhost resolves to loopback, so a DNS name can stand for the endpoint.
        config.endpoint = parseEndpoint((test.virtualHost ? "http://s3.localhost:" : "http://127.0.0.1:") + port);
        config.credentials = {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"};
        config.retry.maxAttempts = 1;
        Client client(config);
        auto sent = test.send(client, test.key);
        ASSERT_TRUE(sent.has_value()) << test.label << ": " << sent.error().detail;
        ASSERT_EQ(server.requests().size(), run + 1) << test.label;
        const auto request = server.requests().back();

        captured.push_back({{"method", request.method},
                            {"bucket", kBucket},
                            {"key", test.key.empty() ? nlohmann::json(nullptr) : nlohmann::json(test.key)},
                            {"addressing", test.virtualHost ? "virtual" : "path"},
                            {"query", test.query},
                            {"headers", request.headers},
                            {"body", hex(request.body)},
                            {"region", region},
                            {"accessKey", "AKIDEXAMPLE"},
                            {"secretKey", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"}});
    }

    const nlohmann::json reference = skiff::s3test::pythonReference("sigv4_reference.py", captured);
    ASSERT_TRUE(reference.is_array() && reference.size() == runs.size()) << "botocore gave no reference values";
    const auto requests = server.requests();
    for (std::size_t run = 0; run < runs.size(); ++run) {
        const auto& [i, region] = runs[run];
        SCOPED_TRACE(std::string(cases[i].label) + ", region " + region);
        const auto& expected = reference[run];
        std::string query = expected["query"];
        EXPECT_EQ(requests[run].target, expected["path"].get<std::string>() + (query.empty() ? "" : "?" + query));
        EXPECT_EQ(requests[run].header("authorization"), expected["authorization"].get<std::string>())
            << "botocore's canonical request:\n"
            << expected["canonicalRequest"].get<std::string>();
        EXPECT_NE(requests[run].header("authorization").find("/" + region + "/s3/aws4_request"), std::string::npos);
        EXPECT_EQ(requests[run].header("host").starts_with(kBucket + ".s3.localhost:"), cases[i].virtualHost);
    }
}

}  // namespace
