// What the engine's bucket commands are told about a saved bucket, as the
// pages tell it: the keys, and beyond them the `endpoint` of a bucket that is
// not on R2 and the `proxy` chosen in Settings (neither when it is the default).
#pragma once

#include <string>

#include "contract/wire.hpp"

namespace skiff::cli {

// A text field of a stored record; empty when it is missing or not text.
std::string textField(const contract::Json& record, const char* field);

// `withProxy` false leaves the proxy out, as for presigned links, which send nothing.
contract::Json bucketArgs(const contract::Json& bucket, const contract::Json& settings, bool withProxy = true);

}  // namespace skiff::cli
