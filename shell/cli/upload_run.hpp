// `skiff upload`: sends files and folders to a saved bucket through the
// engine, with the window's database and secrets, and prints one line per item.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "contract/wire.hpp"

namespace skiff::cli {

// Runs the upload in the calling thread's Qt event loop (a QCoreApplication
// must exist); answers the exit status: 0 all uploaded, 1 any failed or was
// cancelled, 2 nothing could start.
int runUpload(const CommandLine& line);

// A file sent under a key of the caller's choosing.
struct NamedFile {
    std::string path;  // a local path, as the file system spells it
    std::string key;
};

// Gives the files to send once the settings are read (instead of listing the
// line's paths), or the text of why there are none.
using FilesFromSettings = std::function<std::expected<std::vector<NamedFile>, std::string>(const contract::Json& settings)>;

int runUpload(const CommandLine& line, FilesFromSettings files);

}  // namespace skiff::cli
