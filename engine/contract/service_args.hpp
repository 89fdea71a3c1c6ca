// The optional arguments every command that reaches a bucket takes beside its
// keys: `endpoint` (a service other than R2) and `proxy` (how to reach it).
// Read in one place so that each such command accepts them alike.
#pragma once

#include <string>
#include <string_view>

#include "contract/decode.hpp"
#include "contract/wire.hpp"

namespace skiff::contract {

// The text an argument error of a command reads.
std::string argumentError(std::string_view arg, std::string_view command, std::string_view problem);

// Reads `endpoint` and `proxy` from the argument object into `out`; absent or
// null leaves today's defaults (the R2 endpoint, the system proxy).
std::expected<void, std::string> readServiceArgs(const Json& args, std::string_view command, BucketArgs& out);

}  // namespace skiff::contract
