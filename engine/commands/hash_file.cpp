// hash_file: the lower-case hex MD5 or SHA-256 of a local file's bytes, as a
// JSON string; otherwise the texts an upload of the same file would give.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "files/digest.hpp"

namespace skiff::commands {

Result hashFile(const Json& args, Context& context) {
    auto decoded = contract::decodeHashFile(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto digest = context.runtime.onBlockingPool([&] { return files::digestFile(decoded->path, decoded->algorithm); });
    if (!digest) return std::unexpected(digest.error());
    return Json(std::move(*digest));
}

}  // namespace skiff::commands
