// r2_discard_upload: aborts a multipart upload that a restart cut off and
// removes its journal record; null, or the service's error text.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "transfer/resume.hpp"

namespace skiff::commands {

Result r2DiscardUpload(const Json& args, Context& context) {
    auto decoded = contract::decodeDiscardUpload(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto discarded = transfer::discardUpload(*decoded, context);
    if (!discarded) return std::unexpected(std::move(discarded.error()));
    return Json(nullptr);
}

}  // namespace skiff::commands
