// The edits made to a picture, in order; undo takes back the last one.
#pragma once

#include <QRect>

#include <span>
#include <vector>

#include "capture/markup/marks.hpp"

namespace skiff::capture {

// The latest crop among the edits, or no rectangle (the whole picture).
QRect latestCrop(std::span<const Edit> edits);

class MarkHistory {
public:
    void add(Edit edit);
    // False when there was nothing to take back.
    bool undo();

    bool empty() const { return edits_.empty(); }
    std::span<const Edit> edits() const { return edits_; }
    QRect crop() const { return latestCrop(edits_); }

private:
    std::vector<Edit> edits_;
};

}  // namespace skiff::capture
