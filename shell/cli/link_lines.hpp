// The lines `skiff upload` prints on standard output, one per item that has
// a link, in the order the items were listed, so that an editor running this
// command can match the last lines to the files it gave.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/progress_line.hpp"

namespace skiff::cli {

class LinkLines {
public:
    // The progress line is taken away before a line is written.
    explicit LinkLines(ProgressLine& progress) : progress_(progress) {}

    void resize(std::size_t items) { lines_.resize(items); }
    // The item at `place` has its line (empty: none, it failed); every line
    // up to the first item still unsettled goes out.
    void settle(std::size_t place, const std::string& line);

private:
    ProgressLine& progress_;
    std::vector<std::optional<std::string>> lines_;  // by place: the link line, "" for none, unset until settled
    std::size_t printed_ = 0;                         // places up to here are written
};

}  // namespace skiff::cli
