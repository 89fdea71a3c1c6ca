// r2_cancel_download: stops the running download of that id, whose call then
// fails with "the download was cancelled" and leaves no file behind; null in
// every case, also for an id that is not running.
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "transfer/object_download.hpp"

namespace skiff::commands {

Result r2CancelDownload(const Json& args, Context&) {
    auto decoded = contract::decodeCancelDownload(args);
    if (!decoded) return std::unexpected(decoded.error());
    transfer::cancelDownload(decoded->id);
    return Json(nullptr);
}

}  // namespace skiff::commands
