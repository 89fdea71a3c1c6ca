// The fixed table of engine commands and the way a call is run: looked up by
// exact name on the caller's thread, then parsed and handled on a worker.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "commands/command.hpp"

namespace skiff::commands {

struct Command {
    std::string_view name;
    Handler handler;
};

inline constexpr std::array<Command, 18> kCommands{{
    {"preview_file", &previewFile},
    {"get_file_details", &getFileDetails},
    {"r2_ping", &r2Ping},
    {"r2_upload", &r2Upload},
    {"r2_cancel_upload", &r2CancelUpload},
    {"r2_presign_url", &r2PresignUrl},
    {"r2_check", &r2Check},
    {"r2_delete_object", &r2DeleteObject},
    {"hash_file", &hashFile},
    {"r2_resume_upload", &r2ResumeUpload},
    {"r2_discard_upload", &r2DiscardUpload},
    {"r2_list_objects", &r2ListObjects},
    {"r2_delete_objects", &r2DeleteObjects},
    {"r2_head_object", &r2HeadObject},
    {"r2_copy_object", &r2CopyObject},
    {"r2_download_object", &r2DownloadObject},
    {"r2_cancel_download", &r2CancelDownload},
    {"find_existing_paths", &findExistingPaths},
}};

class Registry {
public:
    // The JSON text of the result, or the error text.
    using Outcome = std::expected<std::string, std::string>;
    using Reply = std::function<void(Outcome)>;

    Registry(runtime::Runtime& runtime, EventSink& events, transfer::UploadJournal& journal = transfer::noJournal())
        : context_{runtime, events, journal} {}

    // Starts the command and returns true, or returns false when no command has
    // exactly this name (the caller then answers with its own error). The reply
    // is called exactly once, on a worker thread.
    bool call(std::string_view name, std::string argsJson, Reply reply);

private:
    Context context_;
};

}  // namespace skiff::commands
