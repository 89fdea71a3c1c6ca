// r2_check: reaches the bucket as r2_ping does, but answers with what went
// wrong in parts a person can act on: the kind of failure, the HTTP status and
// the service's error code. It asks with a listing of no keys, since an answer
// to HEAD carries no error document.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "s3/bucket.hpp"

namespace skiff::commands {

namespace {

std::string_view kindName(s3::ErrorKind kind) {
    switch (kind) {
        case s3::ErrorKind::ConstructionFailure: return "constructionFailure";
        case s3::ErrorKind::TimeoutError: return "timeoutError";
        case s3::ErrorKind::DispatchFailure: return "dispatchFailure";
        case s3::ErrorKind::ResponseError: return "responseError";
        case s3::ErrorKind::ServiceError: return "serviceError";
    }
    return "serviceError";
}

}  // namespace

Result r2Check(const Json& args, Context&) {
    auto decoded = contract::decodeCheck(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto bucket = s3::buildBucketClient(decoded->bucket, std::nullopt);
    auto listed = bucket->s3->listNoObjects(bucket->bucketName);
    Json out;
    out["ok"] = listed.has_value();
    if (listed) {
        out["kind"] = nullptr, out["status"] = nullptr, out["code"] = nullptr, out["message"] = nullptr;
        return out;
    }
    const s3::Error& error = listed.error();
    out["kind"] = kindName(error.kind);
    out["status"] = error.status > 0 ? Json(error.status) : Json(nullptr);
    out["code"] = error.code.empty() ? Json(nullptr) : Json(error.code);
    out["message"] = error.text();
    return out;
}

}  // namespace skiff::commands
