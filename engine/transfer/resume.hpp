// Multipart uploads that a restart cut off, as the upload journal recorded
// them: resumed (only the parts the service lacks are sent) or discarded.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "contract/wire.hpp"
#include "s3/client.hpp"
#include "transfer/context.hpp"

namespace skiff::transfer {

// The error of a resume whose file is no longer the one recorded.
inline constexpr std::string_view kFileChanged = "the file has changed since the upload was interrupted";

// The error of a resume whose upload the service no longer knows, and whose
// object is not there either: only a fresh upload can send the file now.
inline constexpr std::string_view kUploadGone = "the upload no longer exists on the service";

// Checks that the file has the recorded size and modification time and asks
// the service which parts it holds; a refusal there is returned and changes
// nothing. Then the item is announced and runs like any upload: its
// upload-progress events follow, and its record goes when it ends. A service
// out of reach ends the item at once with a kept (resumable) failure; one
// that no longer knows the upload because it was completed makes the item a
// success and ends the record, and otherwise gives kUploadGone.
std::expected<void, std::string> resumeUpload(contract::ResumeUploadArgs args, Context& context,
                                              s3::RetryPolicy retry = {}, s3::StallLimits stallLimits = {});

// Aborts the multipart upload and removes its record. An upload the service
// no longer knows counts as aborted; any other failure keeps the record. A
// record whose create was never answered (no upload id, its time instead)
// has the uploads that create left open aborted (see unanswered_create.hpp);
// only a failure that may pass keeps it.
std::expected<void, std::string> discardUpload(const contract::DiscardUploadArgs& args, Context& context);

}  // namespace skiff::transfer
