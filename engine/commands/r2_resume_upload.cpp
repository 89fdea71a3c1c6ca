// r2_resume_upload: takes up a multipart upload that a restart cut off, from
// its journal record; null once the item is announced and running, or the
// error that kept it from starting (a changed file, the service's refusal).
#include "commands/command.hpp"
#include "contract/decode.hpp"
#include "transfer/resume.hpp"

namespace skiff::commands {

Result r2ResumeUpload(const Json& args, Context& context) {
    auto decoded = contract::decodeResumeUpload(args);
    if (!decoded) return std::unexpected(decoded.error());
    auto started = transfer::resumeUpload(std::move(*decoded), context);
    if (!started) return std::unexpected(std::move(started.error()));
    return Json(nullptr);
}

}  // namespace skiff::commands
