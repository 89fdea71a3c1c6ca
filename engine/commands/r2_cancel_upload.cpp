#include "commands/command.hpp"
#include "contract/decode.hpp"

namespace skiff::commands {

Result r2CancelUpload(const Json& args, Context&) {
    auto decoded = contract::decodeCancelUpload(args);
    if (!decoded) return std::unexpected(decoded.error());
    return std::unexpected(std::string("r2_cancel_upload is not available in this build yet"));
}

}  // namespace skiff::commands
