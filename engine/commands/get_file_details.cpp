#include "commands/command.hpp"
#include "contract/decode.hpp"

namespace skiff::commands {

Result getFileDetails(const Json& args, Context&) {
    auto decoded = contract::decodeGetFileDetails(args);
    if (!decoded) return std::unexpected(decoded.error());
    return std::unexpected(std::string("get_file_details is not available in this build yet"));
}

}  // namespace skiff::commands
