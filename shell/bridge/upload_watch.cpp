#include "bridge/upload_watch.hpp"

#include <algorithm>

namespace skiff::shell {

std::optional<UploadReport> UploadWatch::reportOf(const commands::Json& payload) {
    if (!payload.is_object()) return std::nullopt;
    const auto fileId = payload.find("fileId");
    if (fileId == payload.end() || !fileId->is_string()) return std::nullopt;
    const auto status = payload.find("status");
    const bool running = status != payload.end() && status->is_object() && status->contains("uploading");
    return UploadReport{fileId->get<std::string>(), running};
}

void UploadWatch::observe(const UploadReport& report, const QString& payloadJson) {
    const auto at = std::ranges::find(running_, report.fileId);
    if (report.running) {
        if (at == running_.end()) running_.push_back(report.fileId);
        return;
    }
    if (at != running_.end()) running_.erase(at);
    if (keeping_) kept_ << payloadJson;
}

void UploadWatch::stopKeeping() {
    keeping_ = false;
    kept_.clear();
}

QStringList UploadWatch::takeKept() {
    QStringList taken;
    taken.swap(kept_);
    return taken;
}

}  // namespace skiff::shell
