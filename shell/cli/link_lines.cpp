#include "cli/link_lines.hpp"

#include <cstdio>

namespace skiff::cli {

void LinkLines::settle(std::size_t place, const std::string& line) {
    if (place >= lines_.size()) return;
    lines_[place] = line;
    bool wrote = false;
    for (; printed_ < lines_.size() && lines_[printed_]; ++printed_) {
        if (lines_[printed_]->empty()) continue;
        if (!wrote) progress_.clear();
        wrote = true;
        std::fputs(lines_[printed_]->c_str(), stdout);
        std::fputc('\n', stdout);
    }
    if (wrote) std::fflush(stdout);
}

}  // namespace skiff::cli
