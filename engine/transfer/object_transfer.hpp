// Moving one item's bytes into the bucket: content held in memory with one
// PutObject; a file with one PutObject below 5 MiB, otherwise as a multipart
// upload whose parts go several at once, with running progress. Every request
// takes a lease of the batch's budget first. A multipart upload that fails is
// aborted, so that no parts stay behind on the service. The journal holds a
// record of every multipart upload from its creation to its end.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "s3/bucket.hpp"
#include "files/source_file.hpp"
#include "transfer/connection_budget.hpp"
#include "transfer/context.hpp"
#include "transfer/journal.hpp"
#include "transfer/parallel_parts.hpp"
#include "transfer/progress.hpp"
#include "transfer/registries.hpp"

namespace skiff::transfer {

inline constexpr std::uint64_t kPartSize = 5 * 1024 * 1024;  // also the multipart threshold
inline constexpr std::uint64_t kMaxParts = 10'000;
inline constexpr std::chrono::milliseconds kProgressInterval{500};

// 5 MiB, or for files that would need more than 10,000 such parts the
// smallest whole number of MiB that keeps them within 10,000.
std::uint64_t partSizeFor(std::uint64_t fileSize);

// Success, or the text the item's error event carries.
using Outcome = std::expected<void, std::string>;

// An item stopped before it ended says so, once; everything else ends with
// its own outcome (an item whose transfer went through ends with "success").
contract::UploadStatus finalStatus(const Outcome& outcome, const StopHandle& stop);

Outcome putContent(const s3::BucketClient& bucket, std::string_view key, std::string_view bytes,
                   StopHandle& stop, ConnectionBudget::Claimant& claimant);

struct FileUpload {
    std::shared_ptr<const s3::BucketClient> bucket;
    ItemLabel label;  // id, key and link of the item
    std::string path;
    StopHandle& stop;
    runtime::Runtime& runtime;
    EventSink& events;
    UploadJournal& journal;
    std::optional<std::int64_t> bucketId;  // written into the journal
    ConnectionBudget::Claimant& claimant;  // the item's share of the batch's requests
};

Outcome uploadFile(const FileUpload& upload);

// Takes over a created multipart upload: records its id for cancellation,
// sends the parts not held yet with parts of `partSize`, and completes it.
// On failure the upload is discarded; the journal's record goes in any case.
Outcome continueMultipart(const FileUpload& upload, files::SourceFile& file, const std::string& uploadId,
                          std::uint64_t partSize, const HeldParts& held);

}  // namespace skiff::transfer
