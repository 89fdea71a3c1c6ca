/*
 * Turns the bucket arguments and the environment into a ready S3 client. serviceAddress picks the
 * endpoint, region and addressing, chosenProxy the proxy, and buildBucketClient puts both into one
 * ClientConfig. Failures do not stop the build: they are carried as the error inside
 * config.endpoint, to be met when a request is made. The environment can redirect requests, but
 * the link base is worked out without it.
 */
#include "s3/bucket.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace skiff::s3 {

namespace {

std::optional<std::string> nonEmpty(const Environment& env, std::string_view name) {
    auto value = env(name);
    // A variable set to nothing counts as unset, so an empty AWS_ENDPOINT_URL_S3 still lets
    // AWS_ENDPOINT_URL apply.
    if (value && value->empty()) return std::nullopt;
    return value;
}

std::optional<std::string> replacedEndpoint(const Environment& env) {
    auto replaced = nonEmpty(env, "AWS_ENDPOINT_URL_S3");
    if (!replaced) replaced = nonEmpty(env, "AWS_ENDPOINT_URL");
    return replaced;
}

// The proxy the arguments ask for; a manual one that is unusable is the reason no request can be made.
std::expected<std::optional<std::string>, std::string> chosenProxy(const contract::ProxyChoice& choice,
                                                                   const Environment& env) {
    switch (choice.mode) {
        case contract::ProxyMode::None: return std::nullopt;
        case contract::ProxyMode::Manual: {
            auto url = manualProxy(choice.url);
            if (!url) return std::unexpected(url.error());
            return std::optional(std::move(*url));
        }
        case contract::ProxyMode::System: break;
    }
    return decideProxy(readSystemProxy(env));
}

// The address of the bucket itself on its service, which upload-progress URLs start with.
std::string bucketAddress(const contract::BucketArgs& args, const ServiceAddress& own) {
    // args.endpoint must be set, as the fallback below reads it; own.endpoint is read only once
    // requestTarget has accepted it.
    auto target = requestTarget(own.endpoint, args.bucketName, std::nullopt, own.addressing);
    if (!target) return args.endpoint->url;
    return fmt::format("{}://{}{}", own.endpoint->scheme, target->host, target->path == "/" ? "" : target->path);
}

// Lower-case letters, digits and hyphens, as AWS and the S3-compatible services name regions.
bool isRegionName(std::string_view region) {
    // all_of holds for empty text, hence the separate test. Capitals fail here, though
    // isValidAccountId takes them.
    return !region.empty() && region.size() <= 63 && std::all_of(region.begin(), region.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace

std::expected<Endpoint, std::string> accountEndpoint(std::string_view accountId, const Environment& env) {
    // Checked also when the endpoint is replaced: the argument is refused the same way.
    if (!isValidAccountId(accountId))
        return std::unexpected(fmt::format("the account ID \"{}\" does not form an R2 host name", accountId));
    auto replaced = replacedEndpoint(env);
    return parseEndpoint(replaced ? *replaced : fmt::format("https://{}{}", accountId, kR2StorageDomain));
}

ServiceAddress serviceAddress(const contract::BucketArgs& args, const Environment& env) {
    if (!args.endpoint) return {accountEndpoint(args.accountId, env), "auto", Addressing::Automatic, Addressing::PathStyle};
    const contract::ServiceEndpoint& own = *args.endpoint;
    const Addressing addressing = own.pathStyle ? Addressing::PathStyle : Addressing::Automatic;
    // The region goes into the signature's scope, where a "/" would change its meaning.
    if (!isRegionName(own.region))
        return {std::unexpected(fmt::format("\"{}\" is not a region name", own.region)), own.region, addressing, addressing};
    // Only the address is replaced; region and addressing stay those of the arguments.
    auto replaced = replacedEndpoint(env);
    return {parseEndpoint(replaced ? *replaced : own.url), own.region, addressing, addressing};
}

bool isValidAccountId(std::string_view accountId) {
    // 63 characters is the longest label DNS allows, and a dot would split the ID into two labels.
    return !accountId.empty() && accountId.size() <= 63 &&
           std::all_of(accountId.begin(), accountId.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
           });
}

std::shared_ptr<const BucketClient> buildBucketClient(const contract::BucketArgs& args,
                                                      const std::optional<std::string>& customDomain,
                                                      const Environment& env, RetryPolicy retry,
                                                      StallLimits stallLimits) {
    ServiceAddress address = serviceAddress(args, env);
    auto proxy = chosenProxy(args.proxy, env);
    ClientConfig config;
    // A proxy error takes the endpoint's place even when the endpoint is good, so requests fail
    // rather than go out directly.
    config.endpoint = proxy ? std::move(address.endpoint) : std::unexpected(proxy.error());
    config.region = address.region;
    config.addressing = address.addressing;
    config.credentials = {args.accessKey, args.secretKey};
    // An error becomes no proxy here; the endpoint set above already holds that error and keeps
    // such a client from sending.
    config.transport.proxy = proxy.value_or(std::nullopt);
    config.transport.caBundle = nonEmpty(env, "AWS_CA_BUNDLE");
    config.transport.connectTo = nonEmpty(env, "SKIFF_TEST_CONNECT_TO");
    config.transport.stallLimits = stallLimits;
    config.retry = retry;

    auto bucket = std::make_shared<BucketClient>();
    bucket->bucketName = args.bucketName;
    // A custom domain comes first. For a named endpoint, the environment passed is one that knows
    // no variable, so a replacement address meant for requests does not end up in object links.
    if (customDomain)
        bucket->linkBase = *customDomain;
    else if (args.endpoint)
        bucket->linkBase = bucketAddress(args, serviceAddress(args, [](std::string_view) { return std::nullopt; }));
    else
        bucket->linkBase = fmt::format("https://{}{}", args.accountId, kR2StorageDomain);
    bucket->s3 = std::make_shared<Client>(std::move(config));
    return bucket;
}

}  // namespace skiff::s3
