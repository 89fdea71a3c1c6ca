// `skiff upload`: sends files and folders to a saved bucket through the
// engine, with the window's database and secrets, and prints one line per item.
#pragma once

#include "cli/command_line.hpp"

namespace skiff::cli {

// Runs the upload in the calling thread's Qt event loop (a QCoreApplication
// must exist); answers the exit status: 0 all uploaded, 1 any failed or was
// cancelled, 2 nothing could start.
int runUpload(const CommandLine& line);

}  // namespace skiff::cli
