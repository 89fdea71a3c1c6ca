// r2_ping: one HeadBucket with the typed account, keys and bucket; null when it
// succeeds, otherwise the S3 client's text for the kind of failure.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"

namespace skiff::commands {

Result r2Ping(const Json& args, Context&) {
    auto decoded = contract::decodePing(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto bucket = s3::buildBucketClient(decoded->bucket, std::nullopt);
    auto checked = bucket->s3->headBucket(bucket->bucketName);
    if (!checked) return std::unexpected(std::string(checked.error().text()));
    return Json(nullptr);
}

}  // namespace skiff::commands
