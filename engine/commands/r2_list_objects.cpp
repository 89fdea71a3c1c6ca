// r2_list_objects: one page of the bucket's keys under a prefix, with the
// "folders" (common prefixes) the delimiter makes; nextToken asks for the
// next page and is null on the last one. One request per call: the pages
// ask only for what they show.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"

namespace skiff::commands {

Result r2ListObjects(const Json& args, Context&) {
    auto decoded = contract::decodeListObjects(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto bucket = s3::buildBucketClient(decoded->bucket, std::nullopt);
    auto listing = bucket->s3->listObjects(bucket->bucketName, decoded->prefix, decoded->delimiter,
                                           decoded->continuationToken, decoded->maxKeys);
    if (!listing) return std::unexpected(std::string(listing.error().text()));
    Json objects = Json::array();
    for (const s3::ListedObject& object : listing->objects)
        objects.push_back(
            {{"key", object.key}, {"size", object.size}, {"lastModified", object.lastModified}, {"etag", object.etag}});
    Json out = Json::object();
    out["folders"] = listing->folders;
    out["objects"] = std::move(objects);
    out["nextToken"] = listing->nextToken ? Json(*listing->nextToken) : Json(nullptr);
    return out;
}

}  // namespace skiff::commands
