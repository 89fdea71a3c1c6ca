// What the shell knows of the uploads from the reports it passes to the
// pages: which items are running, and, while the window is being closed, the
// final reports sent meanwhile, so that they can reach the history even when
// the pages are gone before they wrote them. Lives on the main thread.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/registry.hpp"

namespace skiff::shell {

struct UploadReport {
    std::string fileId;
    bool running = false;  // the status is the `uploading` form; any other ends the item
};

class UploadWatch {
public:
    // The fileId and kind of an upload-progress payload; none without a text fileId.
    static std::optional<UploadReport> reportOf(const commands::Json& payload);

    void observe(const UploadReport& report, const QString& payloadJson);

    // Running items in the order of their first report.
    std::vector<std::string> running() const;
    std::size_t runningCount() const { return running_.size(); }

    // From now on, final reports are kept until taken.
    void startKeeping() { keeping_ = true; }
    // Stops keeping and forgets what was kept.
    void stopKeeping();
    QStringList takeKept();

private:
    // Each running item with the place of its first report: a batch has
    // thousands running, and every report looks its item up.
    std::unordered_map<std::string, std::uint64_t> running_;
    std::uint64_t reports_ = 0;
    bool keeping_ = false;
    QStringList kept_;
};

}  // namespace skiff::shell
