// Presigned links fetched for real: objects put on the moto without
// authentication (the authenticated one cannot check query signatures) come
// back byte for byte through the links r2_presign_url makes while
// AWS_ENDPOINT_URL_S3 names that moto.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <expected>
#include <string>

#include <fmt/format.h>

#include "command_harness.hpp"
#include "s3/client.hpp"
#include "s3/servers.hpp"

using namespace skiff;
using commandtest::ScopedEnv;
using s3test::servers;

namespace {

// A plain GET of the link as a browser would send it; the body when the answer is 200.
std::expected<std::string, std::string> fetch(const std::string& url) {
    CURL* curl = curl_easy_init();
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // never a proxy from the environment
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return std::unexpected(curl_easy_strerror(rc));
    if (status != 200) return std::unexpected(fmt::format("HTTP {}: {}", status, body));
    return body;
}

TEST(S3PresignFetch, LinksDownloadTheObjectsBytes) {
    s3::ClientConfig config;
    config.endpoint = s3::parseEndpoint(servers().openMoto);
    config.credentials = {"open", "open"};
    config.retry.maxAttempts = 1;
    s3::Client open(std::move(config));
    ScopedEnv endpoint("AWS_ENDPOINT_URL_S3", servers().openMoto);

    for (const std::string key : {"presign/a b.txt", "presign/中文/报告.txt", "presign/odd #?+%(1).bin"}) {
        const std::string bytes = std::string("\0\xff\r\n", 4) + key;  // distinct per key, binary-safe
        auto put = open.putObject(servers().bucket, key, bytes, "application/octet-stream");
        ASSERT_TRUE(put.has_value()) << key << ": " << put.error().detail;

        auto link = commandtest::callCommand("r2_presign_url", {{"accountId", "0123abcd"},
                                                                {"accessKey", "open"},
                                                                {"secretKey", "open"},
                                                                {"bucketName", servers().bucket},
                                                                {"key", key},
                                                                {"expiresIn", 300}});
        ASSERT_TRUE(link.has_value()) << key << ": " << link.error();
        const std::string url = std::get<commands::Json>(*link).get<std::string>();
        ASSERT_TRUE(url.starts_with(servers().openMoto + "/" + servers().bucket + "/presign/")) << url;

        auto fetched = fetch(url);
        ASSERT_TRUE(fetched.has_value()) << url << ": " << fetched.error();
        EXPECT_EQ(*fetched, bytes) << url;
    }
}

}  // namespace
