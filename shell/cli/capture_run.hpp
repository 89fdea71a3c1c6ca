// `skiff capture`: a region or a screen grabbed without asking, or a region
// picked in the overlay (by the running Skiff when there is one), then sent
// like `skiff upload` sends a file, under the capture name template.
#pragma once

#include "cli/command_line.hpp"

namespace skiff::cli {

// Makes its own QApplication; the exit status of `skiff upload`.
int runCapture(int argc, char** argv, const CommandLine& line);

}  // namespace skiff::cli
