// One r2_upload call: announces every item, then transfers at most five of
// them at once. Items waiting for a slot sit in a queue and hold no thread;
// when an item ends, its worker goes on with the first waiting item. The
// requests of the transferring items share the batch's connection budget.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "contract/wire.hpp"
#include "s3/client.hpp"
#include "transfer/context.hpp"

namespace skiff::transfer {

inline constexpr std::size_t kMaxParallelItems = 5;

// Returns once every item is announced and queued; the transfers go on.
// Retries and stall limits are the product's unless given.
void startUpload(contract::UploadArgs args, Context& context, s3::RetryPolicy retry = {},
                 s3::StallLimits stallLimits = {});

// The bytes an image item stands for: the Base64 text after the first ","
// of a data URL, or the whole text when it is not a data URL.
std::expected<std::string, std::string> decodeImage(std::string_view content);

}  // namespace skiff::transfer
