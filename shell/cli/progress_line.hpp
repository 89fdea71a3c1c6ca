// The progress of `skiff upload` on its terminal: one line on standard
// errors, rewritten in place; nothing when they go to a file or a pipe.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "contract/wire.hpp"

namespace skiff::cli {

class ProgressLine {
public:
    explicit ProgressLine(bool terminal) : terminal_(terminal) {}

    // `format` is the texts' progress line; `running` holds each running
    // item's last numbers. Redrawn at most every 200 ms unless `force`.
    void draw(bool force, std::string_view format, std::size_t ended, std::size_t items,
              const std::map<std::string, contract::Json>& running);
    // Takes the line away, before anything else is written.
    void clear();

private:
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace skiff::cli
