// The digest of a local file's bytes, read in chunks so that a file of any
// size is hashed in a fixed amount of memory.
#pragma once

#include <expected>
#include <string>

#include "contract/wire.hpp"

namespace skiff::files {

// The lower-case hex digest. The file is opened as an upload opens it, so the
// errors are the same texts: the system's description or kNotARegularFile.
std::expected<std::string, std::string> digestFile(const std::string& path, contract::DigestAlgorithm algorithm);

}  // namespace skiff::files
