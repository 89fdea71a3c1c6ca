#include "s3/bucket.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace skiff::s3 {

namespace {

std::optional<std::string> nonEmpty(const Environment& env, std::string_view name) {
    auto value = env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

std::expected<Endpoint, std::string> accountEndpoint(std::string_view accountId, const Environment& env) {
    // Checked also when the endpoint is replaced: the argument is refused the same way.
    if (!isValidAccountId(accountId))
        return std::unexpected(fmt::format("the account ID \"{}\" does not form an R2 host name", accountId));
    auto replaced = nonEmpty(env, "AWS_ENDPOINT_URL_S3");
    if (!replaced) replaced = nonEmpty(env, "AWS_ENDPOINT_URL");
    return parseEndpoint(replaced ? *replaced : fmt::format("https://{}{}", accountId, kR2StorageDomain));
}

bool isValidAccountId(std::string_view accountId) {
    return !accountId.empty() && accountId.size() <= 63 &&
           std::all_of(accountId.begin(), accountId.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
           });
}

std::shared_ptr<const BucketClient> buildBucketClient(const contract::BucketArgs& args,
                                                      const std::optional<std::string>& customDomain,
                                                      const Environment& env, RetryPolicy retry,
                                                      StallLimits stallLimits) {
    ClientConfig config;
    config.endpoint = accountEndpoint(args.accountId, env);
    config.region = "auto";
    config.credentials = {args.accessKey, args.secretKey};
    config.transport.proxy = decideProxy(readSystemProxy(env));
    config.transport.caBundle = nonEmpty(env, "AWS_CA_BUNDLE");
    config.transport.stallLimits = stallLimits;
    config.retry = retry;

    auto bucket = std::make_shared<BucketClient>();
    bucket->bucketName = args.bucketName;
    bucket->linkBase = customDomain ? *customDomain : fmt::format("https://{}{}", args.accountId, kR2StorageDomain);
    bucket->s3 = std::make_shared<Client>(std::move(config));
    return bucket;
}

}  // namespace skiff::s3
