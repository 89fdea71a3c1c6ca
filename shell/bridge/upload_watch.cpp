/*
 * Follows the running uploads through their reports, numbering each at its first one so that they
 * can be listed in that order, and sets final reports aside while keeping is on.
 */
#include "bridge/upload_watch.hpp"

#include <algorithm>

namespace skiff::shell {

std::optional<UploadReport> UploadWatch::reportOf(const commands::Json& payload) {
    if (!payload.is_object()) return std::nullopt;
    const auto fileId = payload.find("fileId");
    if (fileId == payload.end() || !fileId->is_string()) return std::nullopt;
    const auto status = payload.find("status");
    // A missing or malformed status counts as not running, so observe treats it as final.
    const bool running = status != payload.end() && status->is_object() && status->contains("uploading");
    return UploadReport{fileId->get<std::string>(), running};
}

void UploadWatch::observe(const UploadReport& report, const QString& payloadJson) {
    if (report.running) {
        // An item already present keeps its number, though the counter still advances: reports for
        // A, A, B number them 0 and 2.
        running_.try_emplace(report.fileId, reports_++);
        return;
    }
    running_.erase(report.fileId);
    if (keeping_) kept_ << payloadJson;
}

std::vector<std::string> UploadWatch::running() const {
    std::vector<std::pair<std::uint64_t, std::string>> ordered;
    ordered.reserve(running_.size());
    for (const auto& [fileId, first] : running_) ordered.emplace_back(first, fileId);
    std::ranges::sort(ordered);
    std::vector<std::string> ids;
    ids.reserve(ordered.size());
    for (auto& [first, fileId] : ordered) ids.push_back(std::move(fileId));
    return ids;
}

void UploadWatch::stopKeeping() {
    keeping_ = false;
    kept_.clear();
}

QStringList UploadWatch::takeKept() {
    QStringList taken;
    // The swap empties kept_, so a report is taken once; keeping itself stays on.
    taken.swap(kept_);
    return taken;
}

}  // namespace skiff::shell
