// Multipart uploads that a create left open on the service when its answer
// never came: the answer was lost and the create sent again, the item was
// stopped while the create was on its way, or the program ended (a kill, a
// crash) before the answer. The journal's record of the create, written
// before it was sent and still without an upload id, tells what was asked
// and when. An open upload is taken for one this create opened when its key
// is exactly the record's, it was initiated between the record's time and
// the moment the create was found unanswered (on the service's clock, read
// from the listing's Date, give or take kClockMargin), and neither a journal
// record nor a running item of this process holds it. Nothing else is aborted.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "s3/bucket.hpp"
#include "transfer/failure.hpp"
#include "transfer/journal.hpp"

namespace skiff::transfer {

struct UnansweredCreate {
    std::string key;
    s3::Instant intended;    // just before the create was sent
    s3::Instant unanswered;  // when it was found without its answer
};

// How far the clocks may have moved apart between the create and the
// listing, beyond the offset that the listing's Date shows, rounding included.
inline constexpr std::chrono::minutes kClockMargin{5};

// The error of a sweep that cannot know which uploads the journal's records hold.
inline constexpr std::string_view kJournalUnreadable = "the upload journal could not be read";

// Whether the create may have opened this upload, the service's clock being
// `serviceAhead` ahead of this computer's.
bool openedBy(const s3::OpenUpload& upload, const UnansweredCreate& create, std::chrono::milliseconds serviceAhead);

// Lists the open uploads of the key and aborts those the create opened,
// leaving `keep` (the id the create got in the end, if it did). The number
// aborted (an upload already gone counts), or the first failure, which says
// whether it may pass.
std::expected<std::size_t, Failure> abortLeftOpen(const s3::BucketClient& bucket, UploadJournal& journal,
                                                  const UnansweredCreate& create,
                                                  const std::optional<std::string>& keep = std::nullopt);

// The time now, as the journal records it.
s3::Instant journalNow();

}  // namespace skiff::transfer
