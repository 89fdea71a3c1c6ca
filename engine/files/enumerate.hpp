// Lists every file under a path: the picked file itself, or every file below a
// picked folder at any depth, each with its path relative to the folder that
// contains the picked path. Only regular files are listed: FIFOs, sockets and
// devices are left out, and never opened. Paths are the system's bytes going
// in; coming out, each file's path is in wire form and its relative path is
// readable text (contract/wire.hpp).
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "contract/wire.hpp"

namespace skiff::files {

// The parent of `path` as text, or "" when it has none ("/" alone, or a bare name).
std::string parentText(const std::string& path);

// Depth first, in the order the system lists entries, following links. A link
// below the picked folder that leads nowhere or back to a folder being walked
// is skipped and named in `skipped`; any other failure fails the whole listing.
std::expected<contract::FileListing, std::string> listFiles(const std::string& path);

}  // namespace skiff::files
