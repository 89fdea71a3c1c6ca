// The bucket client: the S3 client for one bucket (on an R2 account, or on
// another S3 endpoint) and its keys, the bucket name, and the link base that
// object links start with. Built afresh for each ping or upload call and
// shared read-only by that call's tasks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "contract/wire.hpp"
#include "s3/client.hpp"
#include "s3/proxy.hpp"

namespace skiff::s3 {

// What follows the account ID in R2's S3 host names.
inline constexpr std::string_view kR2StorageDomain = ".r2.cloudflarestorage.com";

struct BucketClient {
    std::string bucketName;
    // The custom domain when one was sent, else the account's R2 address, or
    // for another service the bucket's address on its endpoint.
    std::string linkBase;
    std::shared_ptr<Client> s3;
};

// Where a bucket's requests go and the region they are signed for. R2 signs
// for "auto"; its presigned links keep the bucket in the path, while another
// service's links address the bucket as its requests do.
struct ServiceAddress {
    std::expected<Endpoint, std::string> endpoint;
    std::string region;
    Addressing addressing = Addressing::Automatic;
    Addressing linkAddressing = Addressing::PathStyle;
};

// The account's R2 endpoint, or the one the arguments name; either is
// replaced by AWS_ENDPOINT_URL_S3 (then AWS_ENDPOINT_URL) when set.
ServiceAddress serviceAddress(const contract::BucketArgs& args, const Environment& env = processEnvironment());

// Never fails: an account ID that forms no R2 host name, an endpoint that is
// no URL or a manual proxy that is not http://host:port make every request
// fail with "failed to construct request"; unusable system proxy settings mean
// a direct connection. AWS_CA_BUNDLE adds trusted roots, and
// SKIFF_TEST_CONNECT_TO (tests only) sends one host's connections elsewhere.
// Retries and stall limits are the product's unless given.
std::shared_ptr<const BucketClient> buildBucketClient(const contract::BucketArgs& args,
                                                      const std::optional<std::string>& customDomain,
                                                      const Environment& env = processEnvironment(),
                                                      RetryPolicy retry = {}, StallLimits stallLimits = {});

// The account's R2 endpoint, or the one AWS_ENDPOINT_URL_S3 (then
// AWS_ENDPOINT_URL) names instead; fails for an account ID that forms no R2
// host name, whichever endpoint is used.
std::expected<Endpoint, std::string> accountEndpoint(std::string_view accountId,
                                                     const Environment& env = processEnvironment());

// Letters, digits and hyphens only, at most 63, so that the account ID is
// exactly the first label of the R2 host name.
bool isValidAccountId(std::string_view accountId);

}  // namespace skiff::s3
