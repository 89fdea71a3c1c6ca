// Skiff's command line: --version, --help and `upload`. Any other start opens
// the window.
#pragma once

#include <optional>

namespace skiff::cli {

// The exit status when the arguments ask for the command line, nothing when
// they ask for the window. Application names must be set before.
std::optional<int> runCommandLine(int argc, char** argv);

}  // namespace skiff::cli
