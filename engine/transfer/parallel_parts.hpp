// Sends the parts of a multipart upload that the service does not hold yet,
// several at once: the item's thread hands each part, in order, to a part
// thread once the batch's budget gives it a lease, and the part thread reads
// the part into the lease's buffer and sends it. A part that failed after
// all its tries stops the others at once and its failure is the outcome; so
// does a stop of the item.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "files/source_file.hpp"
#include "runtime/runtime.hpp"
#include "s3/bucket.hpp"
#include "transfer/connection_budget.hpp"
#include "transfer/failure.hpp"
#include "transfer/journal.hpp"
#include "transfer/progress.hpp"
#include "transfer/registries.hpp"

namespace skiff::transfer {

// Parts the service already holds, by part number.
using HeldParts = std::map<int, s3::CompletedPart>;

struct PartsRun {
    const s3::BucketClient& bucket;
    const std::string& key;
    const std::string& uploadId;
    const std::string& fileId;  // the journal's name for the upload
    const files::SourceFile& file;
    std::uint64_t partSize;
    const HeldParts& held;
    ConnectionBudget::Claimant& claimant;
    StopHandle& stop;
    runtime::Runtime& runtime;
    UploadJournal& journal;  // told of each part as it completes, from the thread that sent it
    PartTally& tally;
};

// Every part of the upload in part-number order once all are on the service.
std::expected<std::vector<s3::CompletedPart>, Failure> sendMissingParts(const PartsRun& run);

}  // namespace skiff::transfer
