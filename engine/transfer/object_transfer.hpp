// Moving one item's bytes into the bucket: content held in memory with one
// PutObject; a file with one PutObject below 5 MiB, otherwise as a multipart
// upload sent part after part, with running progress. A multipart upload that
// fails is aborted, so that no parts stay behind on the service.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "s3/bucket.hpp"
#include "transfer/context.hpp"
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

Outcome putContent(const s3::BucketClient& bucket, std::string_view key, std::string_view bytes,
                   StopHandle& stop);

struct FileUpload {
    std::shared_ptr<const s3::BucketClient> bucket;
    ItemLabel label;  // id, key and link of the item
    std::string path;
    StopHandle& stop;
    runtime::Runtime& runtime;
    EventSink& events;
};

Outcome uploadFile(const FileUpload& upload);

}  // namespace skiff::transfer
