// r2_delete_object: removes one object from the bucket; null when the service
// took the request (S3 also answers so for a key that was not there),
// otherwise the S3 client's text for the kind of failure.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"

namespace skiff::commands {

Result r2DeleteObject(const Json& args, Context&) {
    auto decoded = contract::decodeDeleteObject(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto bucket = s3::buildBucketClient(decoded->bucket, std::nullopt);
    auto deleted = bucket->s3->deleteObject(bucket->bucketName, decoded->key);
    if (!deleted) return std::unexpected(std::string(deleted.error().text()));
    return Json(nullptr);
}

}  // namespace skiff::commands
