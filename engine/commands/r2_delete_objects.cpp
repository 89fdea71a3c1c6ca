// r2_delete_objects: removes many keys, 1,000 to a request (the service's
// limit), and answers {deleted, errors}: the keys the service took and, for
// each other key, the service's code and message. When the very first request
// fails the call fails with the S3 client's text; when a later one fails, its
// keys and those not yet sent are reported as errors with that text.
#include <algorithm>

#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"
#include "s3/object_key.hpp"

namespace skiff::commands {

namespace {

constexpr std::size_t kKeysPerRequest = 1000;

Json failure(const std::string& key, std::string_view code, std::string_view message) {
    return Json{{"key", key}, {"code", code}, {"message", message}};
}

}  // namespace

Result r2DeleteObjects(const Json& args, Context&) {
    auto decoded = contract::decodeDeleteObjects(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto bucket = s3::buildBucketClient(decoded->bucket, std::nullopt);
    Json deleted = Json::array();
    Json errors = Json::array();
    // A key no request can carry fails alone; the others go in batches.
    std::vector<std::string> sendable;
    for (const std::string& key : decoded->keys) {
        if (auto checked = s3::checkStoredKey(key); !checked)
            errors.push_back(failure(key, "InvalidArgument", checked.error()));
        else
            sendable.push_back(key);
    }
    bool anySent = false;
    for (std::size_t start = 0; start < sendable.size(); start += kKeysPerRequest) {
        const std::vector<std::string> batch(sendable.begin() + static_cast<std::ptrdiff_t>(start),
                                             sendable.begin() + static_cast<std::ptrdiff_t>(
                                                                    std::min(sendable.size(), start + kKeysPerRequest)));
        auto failed = bucket->s3->deleteObjects(bucket->bucketName, batch);
        if (!failed) {
            if (!anySent) return std::unexpected(std::string(failed.error().text()));
            for (std::size_t i = start; i < sendable.size(); ++i)
                errors.push_back(failure(sendable[i], failed.error().code, failed.error().text()));
            break;
        }
        anySent = true;
        std::vector<std::string> refused;
        for (const s3::DeleteFailure& f : *failed) {
            errors.push_back(failure(f.key, f.code, f.message));
            refused.push_back(f.key);
        }
        std::ranges::sort(refused);
        for (const std::string& key : batch)
            if (!std::ranges::binary_search(refused, key)) deleted.push_back(key);
    }
    Json out = Json::object();
    out["deleted"] = std::move(deleted);
    out["errors"] = std::move(errors);
    return out;
}

}  // namespace skiff::commands
