// The saved bucket `skiff upload` sends to: the one named on the line, or
// without a name the default one of Settings, or the only one there is.
#pragma once

#include <expected>
#include <string>

#include "cli/texts.hpp"
#include "contract/wire.hpp"

namespace skiff::cli {

// `buckets` as the store lists them, `named` the line's bucket (empty: none
// named). Answers the bucket, or the text of why none fits or its secret key
// cannot be read.
std::expected<contract::Json, std::string> chooseBucket(const contract::Json& buckets, const std::string& named,
                                                       const contract::Json& settings, const Texts& texts);

}  // namespace skiff::cli
