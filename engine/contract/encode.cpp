#include "contract/encode.hpp"

#include <cmath>

namespace skiff::contract {
namespace {

Json finiteOrNull(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

}  // namespace

Json toJson(const FileDetail& detail) {
    Json out = Json::object();
    out["id"] = detail.id;
    out["path"] = detail.path;
    out["relativePath"] = detail.relativePath;
    out["isDir"] = detail.isDir;
    return out;
}

Json toJson(const std::vector<FileDetail>& details) {
    Json out = Json::array();
    out.get_ref<Json::array_t&>().reserve(details.size());
    for (const auto& detail : details) out.push_back(toJson(detail));
    return out;
}

Json toJson(const UploadStatus& status) {
    return std::visit(Overloaded{
                          [](const StatusSuccess&) { return Json("success"); },
                          [](const StatusCancelled&) { return Json("cancelled"); },
                          [](const StatusUploading& s) {
                              Json fields = Json::object();
                              fields["progress"] = finiteOrNull(s.progress);
                              fields["bytesUploaded"] = s.bytesUploaded;
                              fields["totalBytes"] = s.totalBytes;
                              fields["speed"] = finiteOrNull(s.speed);
                              Json out = Json::object();
                              out["uploading"] = std::move(fields);
                              return out;
                          },
                          [](const StatusError& s) {
                              Json fields = Json::object();
                              fields["message"] = s.message;
                              fields["code"] = s.code;
                              Json out = Json::object();
                              out["error"] = std::move(fields);
                              return out;
                          },
                      },
                      status);
}

Json toJson(const UploadProgress& progress) {
    Json out = Json::object();
    out["fileId"] = progress.fileId;
    out["filename"] = progress.filename;
    out["url"] = progress.url;
    out["status"] = toJson(progress.status);
    out["timestamp"] = progress.timestamp;
    return out;
}

std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace skiff::contract
