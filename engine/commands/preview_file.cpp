#include "commands/command.hpp"
#include "contract/decode.hpp"

namespace skiff::commands {

Result previewFile(const Json& args, Context&) {
    auto decoded = contract::decodePreviewFile(args);
    if (!decoded) return std::unexpected(decoded.error());
    return std::unexpected(std::string("preview_file is not available in this build yet"));
}

}  // namespace skiff::commands
