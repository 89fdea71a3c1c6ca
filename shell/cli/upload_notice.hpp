// What `skiff upload --notify` tells the desktop at its end, since launchers
// show no terminal: how many went, or how many failed and the first problem.
#pragma once

#include <cstddef>
#include <string>

#include "cli/texts.hpp"

namespace skiff::cli {

class UploadNotice {
public:
    // Keeps the run's first problem, without the program's name, which the
    // notification's title already says.
    void noteProblem(const std::string& text);

    // Shows the outcome, then ends the event loop with `status` once the
    // desktop took the message, or after 10 s at the latest. Only the first
    // call counts. `listedAny`: whether any item was listed to be sent.
    void showAndExit(int status, const Texts& texts, std::size_t uploaded, std::size_t failed, bool listedAny);

private:
    std::string firstProblem_;
    bool notified_ = false;
};

}  // namespace skiff::cli
