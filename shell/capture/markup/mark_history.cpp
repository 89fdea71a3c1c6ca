/*
 * Keeps edits in a list that undo shortens from the end; since the newest crop counts, undoing it
 * brings the one before back into force.
 */
#include "capture/markup/mark_history.hpp"

#include <ranges>
#include <utility>

namespace skiff::capture {

void MarkHistory::add(Edit edit) { edits_.push_back(std::move(edit)); }

bool MarkHistory::undo() {
    if (edits_.empty()) return false;
    edits_.pop_back();
    return true;
}

QRect latestCrop(std::span<const Edit> edits) {
    for (const Edit& edit : edits | std::views::reverse)
        if (const auto* crop = std::get_if<CropEdit>(&edit)) return crop->area;
    return {};
}

}  // namespace skiff::capture
