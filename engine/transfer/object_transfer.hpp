// Moving one item's bytes into the bucket: content held in memory with one
// PutObject; a file with one PutObject below 5 MiB, otherwise as a multipart
// upload whose parts go several at once, with running progress. Every request
// takes a lease of the batch's budget first. A multipart upload that fails for
// a reason that may pass (the service out of reach, slow or busy) is kept,
// parts and journal record, to be resumed; one that fails otherwise, or is
// cancelled, is aborted, so that no parts stay behind on the service. The
// journal holds a record of every multipart upload from its creation to its end.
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
#include "transfer/failure.hpp"
#include "transfer/journal.hpp"
#include "transfer/parallel_parts.hpp"
#include "transfer/progress.hpp"
#include "transfer/registries.hpp"

namespace skiff::transfer {

inline constexpr std::uint64_t kPartSize = 5 * 1024 * 1024;  // also the multipart threshold
inline constexpr std::uint64_t kMaxParts = 10'000;
inline constexpr std::chrono::milliseconds kProgressInterval{500};

// The error of a file whose size the system gives as 0 and that gives more
// bytes than one request body holds when read (a pseudo-file such as procfs's).
inline constexpr std::string_view kUnsizedFileTooLarge = "the file reports a size of 0 but holds more than 5 MiB";

// 5 MiB, or for files that would need more than 10,000 such parts the
// smallest whole number of MiB that keeps them within 10,000.
std::uint64_t partSizeFor(std::uint64_t fileSize);

// Success, or what the item's error event tells.
using Outcome = std::expected<void, Failure>;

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

// Whether the object under the key is what completing a multipart upload of
// the file would have stored: the file's size and a multipart ETag ("...-N")
// with the upload's part count. Asked when the service no longer knows an
// upload that was being completed: its completion went through, its answer
// was lost. A missing object is false.
std::expected<bool, s3::Error> storedByCompletion(const s3::BucketClient& bucket, const std::string& key,
                                                  std::uint64_t size, std::uint64_t partSize,
                                                  s3::CancelToken* cancel = nullptr);

// Takes over a created multipart upload: records its id for cancellation,
// sends the parts not held yet with parts of `partSize`, and completes it.
// A failure that may pass keeps the upload and its journal record (the
// failure says `kept`), unless the journal keeps no records; any other
// failure, and a stop, aborts it and ends the record, or marks the record
// to be discarded when the abort cannot reach the service.
Outcome continueMultipart(const FileUpload& upload, files::SourceFile& file, const std::string& uploadId,
                          std::uint64_t partSize, const HeldParts& held);

}  // namespace skiff::transfer
