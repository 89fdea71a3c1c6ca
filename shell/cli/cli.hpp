// Skiff's command line: --version, --help and `upload`. Any other start opens
// the window.
#pragma once

#include <optional>
#include <string>

#include "instance/single_instance.hpp"

namespace skiff::cli {

// The exit status when the arguments ask for the command line, nothing when
// they ask for the window. Application names must be set before.
std::optional<int> runCommandLine(int argc, char** argv);

// What went wrong when a start handed its work to the running Skiff, in the
// environment's language; empty when it was taken.
std::string handOverProblem(const instance::Delivery& delivery);

}  // namespace skiff::cli
