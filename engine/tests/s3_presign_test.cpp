// Presigned GET links checked against botocore's presigner at a fixed clock:
// the same link to the letter (path, parameters and their order, signature)
// for awkward keys, every expiry bound and replaced endpoints.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "s3/bucket.hpp"
#include "s3/presign.hpp"
#include "s3/reference.hpp"

using namespace skiff::s3;

namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

const Credentials kKeys{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"};
const Environment kNoVariables = [](std::string_view) { return std::optional<std::string>(); };

struct Case {
    std::string endpoint;  // as botocore is given it
    std::string bucket;
    std::string key;
    std::chrono::seconds expiresIn;
    std::chrono::system_clock::time_point signedAt;
    // A bucket on another service: its region, and the bucket in the host name unless path-style.
    std::string region = "auto";
    bool virtualHost = false;
};

TEST(S3Presign, LinksMatchBotocore) {
    const std::string r2 = "https://0123abcd.r2.cloudflarestorage.com";
    // A leap day's last second: the scope's date is the signing time's.
    const auto leapDay = sys_days{std::chrono::year{2024} / 2 / 29} + 23h + 59min + 59s;

    std::vector<Case> cases;
    for (const char* key : {"report.pdf", "a b.txt", "中文/文件.txt", "emoji 😀.png", "a#b", "what?", "100%", "1+1=2",
                            "(copy)", "x)", "/leading", "a//b", "./x", "../x", "folder/"})
        for (auto expiry : {1s, 3600s, 604800s}) cases.push_back({r2, "skiff-bucket", key, expiry, leapDay});
    // Replaced endpoints keep their scheme, port and base path; the bucket stays in the path.
    const auto later = sys_days{std::chrono::year{2031} / 12 / 31} + 1s;
    for (const char* endpoint : {"http://127.0.0.1:9000", "https://localhost:8443/base", "http://[::1]:9000/a/b",
                                 "https://s3.example.com"})
        cases.push_back({endpoint, "skiff-bucket", "dir/a b.txt", 900s, later});
    cases.push_back({r2, "photos.2024", "x", 60s, later});
    // Amazon S3 and other services: the bucket's region; virtual-hosted unless the bucket asks for the path.
    for (const char* region : {"us-east-1", "eu-west-2", "ap-southeast-1", "sa-east-1"})
        cases.push_back({fmt::format("https://s3.{}.amazonaws.com", region), "skiff-bucket", "dir/a b.txt", 3600s, later,
                         region, true});
    cases.push_back({"https://s3.eu-central-003.backblazeb2.com", "my-bucket", "中文.txt", 604800s, leapDay,
                     "eu-central-003", true});
    cases.push_back({"http://127.0.0.1:9000", "skiff-bucket", "a+b", 60s, later, "us-east-1", false});
    cases.push_back({"https://minio.lan:9443/base", "skiff-bucket", "x/y", 60s, later, "eu-north-1", false});

    nlohmann::json input = nlohmann::json::array();
    for (const Case& c : cases)
        input.push_back({{"endpoint", c.endpoint},
                         {"accessKey", kKeys.accessKeyId},
                         {"secretKey", kKeys.secretAccessKey},
                         {"bucket", c.bucket},
                         {"key", c.key},
                         {"expiresIn", c.expiresIn.count()},
                         {"signedAt", sigv4::amzDate(c.signedAt)},
                         {"region", c.region},
                         {"addressing", c.virtualHost ? "virtual" : "path"}});
    const nlohmann::json reference = skiff::s3test::pythonReference("presign_reference.py", input);
    ASSERT_TRUE(reference.is_array() && reference.size() == cases.size()) << "botocore gave no reference links";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Environment replaced = [&](std::string_view name) {
            return name == "AWS_ENDPOINT_URL_S3" ? std::optional(c.endpoint) : std::nullopt;
        };
        const bool onR2 = c.region == "auto";
        auto link = presignGetObject({.endpoint = onR2 ? accountEndpoint("0123abcd", c.endpoint == r2 ? kNoVariables : replaced)
                                                       : parseEndpoint(c.endpoint),
                                      .credentials = kKeys,
                                      .bucket = c.bucket,
                                      .key = c.key,
                                      .expiresIn = c.expiresIn,
                                      .signedAt = c.signedAt,
                                      .region = c.region,
                                      .addressing = c.virtualHost ? Addressing::Automatic : Addressing::PathStyle});
        ASSERT_TRUE(link.has_value()) << c.key << ": " << link.error().detail;
        EXPECT_EQ(*link, reference[i].get<std::string>()) << c.endpoint << " " << c.key << " " << c.expiresIn.count();
    }
}

}  // namespace
