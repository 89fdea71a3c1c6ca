// UTF-8 checks for text that comes from outside: file names, file contents.
#pragma once

#include <string>
#include <string_view>

namespace skiff::contract {

// Valid UTF-8 is kept as it is; each maximal invalid sequence becomes U+FFFD.
std::string lossyUtf8(std::string_view bytes);

bool isValidUtf8(std::string_view bytes);

// How many bytes at the start of `bytes` are valid UTF-8, in whole sequences.
std::size_t validUtf8Prefix(std::string_view bytes);

}  // namespace skiff::contract
