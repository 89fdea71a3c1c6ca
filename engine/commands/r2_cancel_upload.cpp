// r2_cancel_upload: stops an item and discards its multipart upload on the
// service; null in every case, also for an id that is not known.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "transfer/registries.hpp"

namespace skiff::commands {

Result r2CancelUpload(const Json& args, Context&) {
    auto decoded = contract::decodeCancelUpload(args);
    if (!decoded) return std::unexpected(decoded.error());
    transfer::cancelUpload(decoded->fileId);
    return Json(nullptr);
}

}  // namespace skiff::commands
