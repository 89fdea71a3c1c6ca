#include "commands/command.hpp"
#include "contract/decode.hpp"

namespace skiff::commands {

Result r2Ping(const Json& args, Context&) {
    auto decoded = contract::decodePing(args);
    if (!decoded) return std::unexpected(decoded.error());
    return std::unexpected(std::string("r2_ping is not available in this build yet"));
}

}  // namespace skiff::commands
