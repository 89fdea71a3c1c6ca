// One r2_upload call: announces every item, then transfers as many of them at
// once as the batch has connections, so a press of many small files keeps the
// whole budget in flight. Items waiting for a slot sit in a queue and hold no
// thread; when an item ends, its worker goes on with the first waiting item.
// Every request of the transferring items takes a lease of the batch's
// connection budget, which is what bounds the requests in flight.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "contract/wire.hpp"
#include "s3/client.hpp"
#include "transfer/context.hpp"

namespace skiff::transfer {

// Returns once every item is announced and queued; the transfers go on.
// Retries and stall limits are the product's unless given.
void startUpload(contract::UploadArgs args, Context& context, s3::RetryPolicy retry = {},
                 s3::StallLimits stallLimits = {});

// The bytes an image item stands for: the Base64 text after the first ","
// of a data URL, or the whole text when it is not a data URL.
std::expected<std::string, std::string> decodeImage(std::string_view content);

}  // namespace skiff::transfer
