// r2_head_object: what the bucket holds under one key: size, time, ETag,
// content type and user metadata, without the bytes. A key with no object
// fails with kObjectNotFound.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"
#include "s3/object_key.hpp"

namespace skiff::commands {

Result r2HeadObject(const Json& args, Context&) {
    auto decoded = contract::decodeHeadObject(args);
    if (!decoded) return std::unexpected(decoded.error());
    if (auto key = s3::checkStoredKey(decoded->key); !key) return std::unexpected(std::move(key.error()));
    auto bucket = s3::buildBucketClient(decoded->bucket, std::nullopt);
    auto head = bucket->s3->headObject(bucket->bucketName, decoded->key);
    if (!head) return std::unexpected(s3::objectErrorText(head.error()));
    Json metadata = Json::object();
    for (const auto& [name, value] : head->metadata) metadata[name] = value;
    Json out = Json::object();
    out["size"] = head->size;
    out["lastModified"] = head->lastModified.empty() ? Json(nullptr) : Json(head->lastModified);
    out["etag"] = head->etag;
    out["contentType"] = head->contentType;
    out["metadata"] = std::move(metadata);
    return out;
}

}  // namespace skiff::commands
