#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "contract/encode.hpp"
#include "files/enumerate.hpp"

namespace skiff::commands {

Result getFileDetails(const Json& args, Context& context) {
    auto decoded = contract::decodeGetFileDetails(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto listed = context.runtime.onBlockingPool([&] { return files::listFiles(decoded->path); });
    if (!listed) return std::unexpected(listed.error());
    // Callers that do not ask for the skipped entries get the files alone, as before.
    return JsonText{decoded->reportSkipped ? contract::writeListingJson(*listed) : contract::writeJson(listed->files)};
}

}  // namespace skiff::commands
