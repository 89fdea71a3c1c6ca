// Where a download may write: a path inside the folder the user chose, reached
// by plain names only. A key such as "a/../../b" or "/etc/x" must not become a
// file outside that folder, whatever the page made of it.
#pragma once

#include <expected>
#include <string>

namespace skiff::files {

// Whether `path` lies below `folder` by names that are neither empty, "." nor
// ".." (on Windows, nor hold a drive colon): read as text, before any link.
bool liesInside(const std::string& path, const std::string& folder);

// Whether something is at `path` already: a file, a folder, or a link
// (counted as itself, wherever it leads). A path that cannot be looked at
// counts as free; a download that then finds it taken keeps what is there.
bool nameTaken(const std::string& path);

// Makes the folders that hold `path`, below `folder` (which must exist).
// Errors are the system's description.
std::expected<void, std::string> makeFoldersFor(const std::string& path, const std::string& folder);

}  // namespace skiff::files
