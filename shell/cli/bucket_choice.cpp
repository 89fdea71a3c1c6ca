/*
 * Narrows the saved buckets to one in stages: collect the fits, fall back to a lone bucket, then
 * turn none, several or an unreadable secret key into the matching error text. Nothing is stored
 * between calls.
 */
#include "cli/bucket_choice.hpp"

#include <vector>

#include <fmt/format.h>

#include "cli/bucket_args.hpp"

namespace skiff::cli {

using Json = contract::Json;

std::expected<Json, std::string> chooseBucket(const Json& buckets, const std::string& named, const Json& settings,
                                              const Texts& texts) {
    if (buckets.empty()) return std::unexpected(fmt::format(fmt::runtime(texts.noBuckets)));
    std::string names;
    for (const Json& bucket : buckets) names += (names.empty() ? "" : ", ") + textField(bucket, "bucketName");
    std::vector<const Json*> fits;
    for (const Json& bucket : buckets) {
        // With no name given, ids are compared as JSON values; a missing default reads as null and
        // so matches no bucket that has an id.
        if (named.empty() ? bucket.value("id", Json()) == settings.value("defaultBucketId", Json())
                          : textField(bucket, "bucketName") == named)
            fits.push_back(&bucket);
    }
    // A default id that matches nothing still yields the bucket when just one is saved. A name
    // that was given never falls back like this.
    if (named.empty() && fits.empty() && buckets.size() == 1) fits.push_back(&buckets.front());
    if (fits.empty()) {
        if (named.empty()) return std::unexpected(fmt::format(fmt::runtime(texts.noDefaultBucket), names));
        return std::unexpected(fmt::format(fmt::runtime(texts.noSuchBucket), named, names));
    }
    if (fits.size() > 1) return std::unexpected(fmt::format(fmt::runtime(texts.sameNamedBuckets), named));
    const Json& bucket = *fits.front();
    if (bucket.value("secretKeyUnreadable", false) || textField(bucket, "secretKey").empty())
        return std::unexpected(fmt::format(fmt::runtime(texts.secretUnreadable), textField(bucket, "bucketName")));
    return bucket;
}

}  // namespace skiff::cli
