// r2_download_object: writes one object to a local file and answers
// {size, etag} once the file is in place; download-progress events tagged
// with the call's id report it meanwhile. r2_cancel_download stops it.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"
#include "s3/object_key.hpp"
#include "transfer/object_download.hpp"

namespace skiff::commands {

Result r2DownloadObject(const Json& args, Context& context) {
    auto decoded = contract::decodeDownloadObject(args);
    if (!decoded) return std::unexpected(decoded.error());
    if (auto key = s3::checkStoredKey(decoded->key); !key) return std::unexpected(std::move(key.error()));
    auto bucket = s3::buildBucketClient(decoded->bucket, std::nullopt);
    auto downloaded = transfer::downloadObject(
        *bucket,
        {std::move(decoded->id), std::move(decoded->key), std::move(decoded->path), std::move(decoded->inside),
         decoded->replace},
        context.events);
    if (!downloaded) return std::unexpected(std::move(downloaded.error()));
    Json out = Json::object();
    out["size"] = downloaded->size;
    out["etag"] = downloaded->etag;
    return out;
}

}  // namespace skiff::commands
