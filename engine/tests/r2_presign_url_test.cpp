// r2_presign_url as the pages call it: the link as a JSON string on the
// account's R2 address or the replaced endpoint, the argument errors in
// argument order, and "failed to construct request" for every value no link
// can be made from. The link's signature itself is checked against botocore
// in s3_presign_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "command_harness.hpp"

using namespace skiff;
using commands::Json;
using commandtest::callCommand;
using commandtest::ScopedEnv;

namespace {

// The key has a slash and a space, so the expected links below show the slash kept and the space
// written as %20.
Json presignArgs() {
    return {{"accountId", "0123abcd"}, {"accessKey", "AKID"},      {"secretKey", "secret"},
            {"bucketName", "skiff-bucket"}, {"key", "dir/a b.txt"}, {"expiresIn", 3600}};
}

// Overwrites one argument of the valid set, or adds one it does not have, such as "endpoint". All
// other values stay valid, so a failure can only come from the value passed here.
Json with(const char* name, Json value) {
    Json args = presignArgs();
    args[name] = std::move(value);
    return args;
}

// Turns success into the text "no error", so one EXPECT_EQ handles both outcomes and error() is
// not read from a result that holds a value.
std::string errorOf(const Json& args) {
    auto result = callCommand("r2_presign_url", args);
    return result ? std::string("no error") : result.error();
}

TEST(R2PresignUrl, AnswersTheLinkOnTheAccountAddressOrTheReplacedEndpoint) {
    struct Row {
        const char* label;
        // An empty string stands for no override. The first row leaves both empty and expects the
        // R2 address; the third leaves only the S3 one empty and expects the general one to take
        // over.
        std::string s3Endpoint, anyEndpoint;  // AWS_ENDPOINT_URL_S3, AWS_ENDPOINT_URL
        std::string start;
    };
    const Row rows[] = {
        {"R2", "", "", "https://0123abcd.r2.cloudflarestorage.com/skiff-bucket/dir/a%20b.txt?"},
        {"S3 variable first", "http://127.0.0.1:9000/base/", "http://127.0.0.1:1",
         "http://127.0.0.1:9000/base/skiff-bucket/dir/a%20b.txt?"},
        {"general variable", "", "https://localhost:8443", "https://localhost:8443/skiff-bucket/dir/a%20b.txt?"},
    };
    for (const Row& row : rows) {
        // Both variables are given for every row, even when empty, so that endpoint settings in
        // the shell that runs the tests do not decide the link.
        ScopedEnv s3("AWS_ENDPOINT_URL_S3", row.s3Endpoint);
        ScopedEnv any("AWS_ENDPOINT_URL", row.anyEndpoint);
        auto result = callCommand("r2_presign_url", presignArgs());
        // Must stop the test here, because the next line dereferences the result. The text after
        // << is evaluated only on failure, so error() is not read on success.
        ASSERT_TRUE(result.has_value()) << row.label << ": " << result.error();
        const Json& link = std::get<Json>(*result);
        ASSERT_TRUE(link.is_string()) << row.label << ": " << link.dump();
        const std::string url = link.get<std::string>();
        // Only the part up to the "?" is compared, since the signed query changes with the time of
        // signing.
        EXPECT_TRUE(url.starts_with(row.start)) << row.label << ": " << url;
        // The ampersands on both sides pin the whole value: 36000 would not match.
        EXPECT_NE(url.find("&X-Amz-Expires=3600&"), std::string::npos) << url;
        EXPECT_NE(url.find("X-Amz-Credential=AKID%2F"), std::string::npos) << url;
    }
}

// A bucket on another service: its endpoint and region; the bucket in the
// host name unless path-style, and an account ID that is not used at all.
TEST(R2PresignUrl, AnotherServiceLinksToItsEndpointInItsRegion) {
    ScopedEnv s3("AWS_ENDPOINT_URL_S3", "");
    ScopedEnv any("AWS_ENDPOINT_URL", "");
    // Each row leaves out one optional field. The first has no pathStyle and expects the bucket in
    // the host name; the second has no region and expects the default.
    const std::pair<Json, std::string> rows[] = {
        {{{"url", "https://s3.eu-west-2.amazonaws.com"}, {"region", "eu-west-2"}},
         "https://skiff-bucket.s3.eu-west-2.amazonaws.com/dir/a%20b.txt?"},
        {{{"url", "http://127.0.0.1:9000"}, {"pathStyle", true}}, "http://127.0.0.1:9000/skiff-bucket/dir/a%20b.txt?"},
    };
    for (const auto& [endpoint, start] : rows) {
        Json args = with("endpoint", endpoint);
        // An empty account ID makes an R2 link fail, so success here shows that it plays no part
        // once an endpoint is given.
        args["accountId"] = "";
        auto result = callCommand("r2_presign_url", args);
        ASSERT_TRUE(result.has_value()) << result.error();
        const std::string url = std::get<Json>(*result).get<std::string>();
        EXPECT_TRUE(url.starts_with(start)) << url;
        // The row without a region must be signed for us-east-1.
        const std::string region = endpoint.value("region", "us-east-1");
        // The credential scope reads date/region/s3/aws4_request with its slashes encoded. The
        // leading %2F makes the match start at the region's first letter.
        EXPECT_NE(url.find("%2F" + region + "%2Fs3%2Faws4_request"), std::string::npos) << url;
    }
    EXPECT_EQ(errorOf(with("endpoint", {{"url", "s3 example com"}})), "failed to construct request");
}

TEST(R2PresignUrl, ArgumentErrorsNameTheFirstBadArgumentInOrder) {
    // Each row breaks one argument and every argument after it: the first is the one reported.
    const std::vector<std::pair<const char*, Json>> order = {
        {"accountId", 1}, {"accessKey", nullptr}, {"secretKey", true}, {"bucketName", Json::array()},
        {"key", Json::object()}, {"expiresIn", "3600"}};
    // Same order as the table above, since both are read with the same index. The last row shows
    // that digits in a string are not converted to a number.
    const std::vector<std::string> wrongType = {
        R"(invalid argument "accountId" of command "r2_presign_url": expected a string, found number)",
        R"(invalid argument "accessKey" of command "r2_presign_url": expected a string, found null)",
        R"(invalid argument "secretKey" of command "r2_presign_url": expected a string, found boolean)",
        R"(invalid argument "bucketName" of command "r2_presign_url": expected a string, found array)",
        R"(invalid argument "key" of command "r2_presign_url": expected a string, found object)",
        R"(invalid argument "expiresIn" of command "r2_presign_url": expected an integer, found string)",
    };
    // With i = 0 all six arguments are broken and accountId must be reported; with i = 5 only
    // expiresIn is broken.
    for (std::size_t i = 0; i < order.size(); ++i) {
        Json missing = presignArgs(), mistyped = presignArgs();
        for (std::size_t j = i; j < order.size(); ++j) {
            missing.erase(order[j].first);
            mistyped[order[j].first] = order[j].second;
        }
        EXPECT_EQ(errorOf(missing), fmt::format(R"(invalid argument "{}" of command "r2_presign_url": missing required key)",
                                                order[i].first));
        EXPECT_EQ(errorOf(mistyped), wrongType[i]);
    }
    // A fraction is a JSON number but no integer, so it is refused rather than rounded.
    EXPECT_EQ(errorOf(with("expiresIn", 60.5)),
              R"(invalid argument "expiresIn" of command "r2_presign_url": expected an integer, found number)");
    // When the arguments are not an object at all, the message names the command but no argument.
    EXPECT_EQ(errorOf(Json::array()), R"(invalid arguments of command "r2_presign_url": expected an object, found array)");
}

TEST(R2PresignUrl, ValuesNoLinkCanBeMadeFromFailToConstruct) {
    ScopedEnv s3("AWS_ENDPOINT_URL_S3", "");
    ScopedEnv any("AWS_ENDPOINT_URL", "");
    // Limits behind the rows: a host name label holds at most 63 characters, and seven days are 7
    // * 86400 = 604800 seconds. The largest unsigned value would become -1 in a signed 64-bit
    // integer, so it must be refused and not wrapped.
    const std::pair<const char*, Json> rows[] = {
        {"empty account ID", with("accountId", "")},
        {"host name", with("accountId", "evil.example")},
        {"path and query", with("accountId", "evil.example/x?")},
        {"port", with("accountId", "acct:8443")},
        {"user", with("accountId", "acct@evil")},
        {"space", with("accountId", "a b")},
        {"64 characters", with("accountId", std::string(64, 'a'))},
        {"zero expiry", with("expiresIn", 0)},
        {"negative expiry", with("expiresIn", -3600)},
        {"one second over seven days", with("expiresIn", 604801)},
        {"above the signed 64-bit range", with("expiresIn", 18446744073709551615ULL)},
        {"lowest 64-bit integer", with("expiresIn", std::numeric_limits<std::int64_t>::min())},
        {"empty key", with("key", "")},
        {"empty bucket name", with("bucketName", "")},
    };
    for (const auto& [label, args] : rows) EXPECT_EQ(errorOf(args), "failed to construct request") << label;
    // Both ends of the accepted range are inclusive.
    for (int bound : {1, 604800}) EXPECT_EQ(errorOf(with("expiresIn", bound)), "no error") << bound;
}

}  // namespace
