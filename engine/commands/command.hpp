// What every command handler sees: its decoded-on-demand arguments, the
// runtime it may start tasks on, and the sink through which it emits events.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "contract/wire.hpp"
#include "runtime/runtime.hpp"
#include "transfer/context.hpp"

namespace skiff::commands {

using contract::Json;

// A result already written as JSON text, for results too large to build as a tree first.
struct JsonText {
    std::string text;
};

// A command ends with a JSON value or a single error text.
using Result = std::expected<std::variant<Json, JsonText>, std::string>;

using transfer::Context;
using transfer::EventSink;

using Handler = Result (*)(const Json& args, Context& context);

// The handlers, one per command.
Result previewFile(const Json& args, Context& context);
Result getFileDetails(const Json& args, Context& context);
Result r2Ping(const Json& args, Context& context);
Result r2Upload(const Json& args, Context& context);
Result r2CancelUpload(const Json& args, Context& context);
Result r2PresignUrl(const Json& args, Context& context);
Result r2Check(const Json& args, Context& context);
Result r2DeleteObject(const Json& args, Context& context);
Result hashFile(const Json& args, Context& context);
Result findExistingPaths(const Json& args, Context& context);
Result r2ResumeUpload(const Json& args, Context& context);
Result r2DiscardUpload(const Json& args, Context& context);
Result r2ListObjects(const Json& args, Context& context);
Result r2DeleteObjects(const Json& args, Context& context);
Result r2HeadObject(const Json& args, Context& context);
Result r2CopyObject(const Json& args, Context& context);
Result r2DownloadObject(const Json& args, Context& context);
Result r2CancelDownload(const Json& args, Context& context);

}  // namespace skiff::commands
