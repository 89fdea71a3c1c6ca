// r2_upload: announces and starts every item of the batch, then answers null;
// each item's outcome travels in its upload-progress events.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "transfer/batch.hpp"

namespace skiff::commands {

Result r2Upload(const Json& args, Context& context) {
    auto decoded = contract::decodeUpload(args);
    if (!decoded) return std::unexpected(decoded.error());
    transfer::startUpload(std::move(*decoded), context);
    return Json(nullptr);
}

}  // namespace skiff::commands
