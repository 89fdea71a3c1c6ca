/*
 * Decodes the arguments, runs the preview on the runtime's blocking pool and returns it as JSON,
 * or the error text of the step that failed.
 */
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "files/preview.hpp"

namespace skiff::commands {

Result previewFile(const Json& args, Context& context) {
    auto decoded = contract::decodePreviewFile(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto preview = context.runtime.onBlockingPool([&] { return files::previewFile(decoded->path); });
    if (!preview) return std::unexpected(preview.error());
    return Json(std::move(*preview));
}

}  // namespace skiff::commands
