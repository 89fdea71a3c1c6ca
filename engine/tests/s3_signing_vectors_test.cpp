// Signature Version 4 against the worked examples of Amazon's S3 documentation
// (its example keys, bucket and date): exact signatures that only come out
// when the canonical request, the hashes and the HMAC chain are all right.
#include <gtest/gtest.h>

#include "s3/sigv4.hpp"

namespace skiff::s3 {
namespace {

const Credentials kExampleKeys{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
constexpr std::string_view kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

TEST(S3SigningVectors, HeaderSignedRequestsOfTheDocumentation) {
    const HeaderList get{{"host", "examplebucket.s3.amazonaws.com"},
                         {"range", "bytes=0-9"},
                         {"x-amz-content-sha256", std::string(kEmptyHash)},
                         {"x-amz-date", "20130524T000000Z"}};
    EXPECT_EQ(sigv4::signature({"GET", "/test.txt", "", &get, kEmptyHash, "20130524T000000Z", "us-east-1", "s3"},
                               kExampleKeys),
              "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");

    const std::string body = "Welcome to Amazon S3.";
    const std::string bodyHash = sigv4::sha256Hex(body);
    EXPECT_EQ(bodyHash, "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072");
    const HeaderList put{{"date", "Fri, 24 May 2013 00:00:00 GMT"},
                         {"host", "examplebucket.s3.amazonaws.com"},
                         {"x-amz-content-sha256", bodyHash},
                         {"x-amz-date", "20130524T000000Z"},
                         {"x-amz-storage-class", "REDUCED_REDUNDANCY"}};
    EXPECT_EQ(sigv4::signature({"PUT", sigv4::uriEncode("/test$file.text", true), "", &put, bodyHash,
                                "20130524T000000Z", "us-east-1", "s3"},
                               kExampleKeys),
              "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");
}

TEST(S3SigningVectors, QuerySignedLinkOfTheDocumentation) {
    const HeaderList host{{"host", "examplebucket.s3.amazonaws.com"}};
    const std::string query = sigv4::canonicalQuery({
        {"X-Amz-Algorithm", "AWS4-HMAC-SHA256"},
        {"X-Amz-Credential", "AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request"},
        {"X-Amz-Date", "20130524T000000Z"},
        {"X-Amz-Expires", "86400"},
        {"X-Amz-SignedHeaders", "host"},
    });
    EXPECT_EQ(sigv4::signature({"GET", "/test.txt", query, &host, "UNSIGNED-PAYLOAD", "20130524T000000Z",
                                "us-east-1", "s3"},
                               kExampleKeys),
              "aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

}  // namespace
}  // namespace skiff::s3
