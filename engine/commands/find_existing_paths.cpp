// find_existing_paths: which of the given local paths are taken already, as
// a JSON array of those paths as they were given. The pages ask it before a
// download, to ask the user about each file that is there, and to find a free
// name for a file kept beside it. One look at each name: no folder is walked.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "contract/wire_path.hpp"
#include "files/download_place.hpp"

namespace skiff::commands {

Result findExistingPaths(const Json& args, Context& context) {
    auto decoded = contract::decodeFindExistingPaths(args);
    if (!decoded) return std::unexpected(decoded.error());
    return context.runtime.onBlockingPool([&] {
        Json taken = Json::array();
        for (const std::string& path : decoded->paths)
            if (files::nameTaken(contract::pathFromWire(path))) taken.push_back(path);
        return taken;
    });
}

}  // namespace skiff::commands
