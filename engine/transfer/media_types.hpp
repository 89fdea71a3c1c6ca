// The media type an object is stored with, chosen by its key's extension.
#pragma once

#include <string_view>

namespace skiff::transfer {

inline constexpr std::string_view kDefaultMediaType = "application/octet-stream";

// The extension of the key's last path component (after its last "."; a name
// whose only "." is its first character has none), looked up without regard
// to case; application/octet-stream when there is none or it is unknown.
std::string_view mediaTypeForKey(std::string_view key);

}  // namespace skiff::transfer
