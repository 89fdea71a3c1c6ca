// The bucket client: the S3 client for one R2 account and its keys, the bucket
// name, and the link base that object links start with. Built afresh for each
// ping or upload call and shared read-only by that call's tasks.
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
    std::string linkBase;  // the custom domain when one was sent, else the account's R2 address
    std::shared_ptr<Client> s3;
};

// Never fails: an account ID that forms no R2 host name makes every request
// fail with "failed to construct request", and unusable proxy settings mean a
// direct connection. AWS_ENDPOINT_URL_S3 (then AWS_ENDPOINT_URL) replaces the
// endpoint and AWS_CA_BUNDLE adds trusted roots. Retries and stall limits are
// the product's unless given.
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
