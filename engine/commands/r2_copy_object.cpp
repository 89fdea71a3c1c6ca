// r2_copy_object: copies an object to another key of the same bucket, on the
// service (no bytes pass through Skiff); null when done. Renaming or moving
// is this copy followed by r2_delete_objects.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"
#include "s3/object_key.hpp"
#include "transfer/object_copy.hpp"

namespace skiff::commands {

Result r2CopyObject(const Json& args, Context&) {
    auto decoded = contract::decodeCopyObject(args);
    if (!decoded) return std::unexpected(decoded.error());
    for (const std::string* key : {&decoded->sourceKey, &decoded->key})
        if (auto checked = s3::checkStoredKey(*key); !checked) return std::unexpected(std::move(checked.error()));
    auto bucket = s3::buildBucketClient(decoded->bucket, std::nullopt);
    auto copied = transfer::copyObject(*bucket, decoded->sourceKey, decoded->key);
    if (!copied) return std::unexpected(s3::objectErrorText(copied.error()));
    return Json(nullptr);
}

}  // namespace skiff::commands
