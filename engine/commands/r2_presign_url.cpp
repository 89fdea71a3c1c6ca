// r2_presign_url: a presigned GET link to one object, for buckets without a
// public address; the link as a JSON string, otherwise the S3 client's text
// ("failed to construct request" for values no link can be made from).
#include <chrono>

#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"
#include "s3/presign.hpp"

namespace skiff::commands {

Result r2PresignUrl(const Json& args, Context&) {
    auto decoded = contract::decodePresign(args);
    if (!decoded) return std::unexpected(decoded.error());
    const contract::BucketArgs& bucket = decoded->bucket;
    const s3::ServiceAddress address = s3::serviceAddress(bucket);
    auto url = s3::presignGetObject({.endpoint = address.endpoint,
                                     .credentials = {bucket.accessKey, bucket.secretKey},
                                     .bucket = bucket.bucketName,
                                     .key = decoded->key,
                                     .expiresIn = std::chrono::seconds(decoded->expiresIn),
                                     .signedAt = std::chrono::system_clock::now(),
                                     .region = address.region,
                                     .addressing = address.linkAddressing});
    if (!url) return std::unexpected(std::string(url.error().text()));
    return Json(std::move(*url));
}

}  // namespace skiff::commands
