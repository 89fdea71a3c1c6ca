#include "commands/command.hpp"
#include "contract/decode.hpp"

namespace skiff::commands {

Result r2Upload(const Json& args, Context&) {
    auto decoded = contract::decodeUpload(args);
    if (!decoded) return std::unexpected(decoded.error());
    return std::unexpected(std::string("r2_upload is not available in this build yet"));
}

}  // namespace skiff::commands
