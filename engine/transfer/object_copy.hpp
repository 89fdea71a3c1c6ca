// Copying an object within its bucket: one CopyObject up to the service's
// limit for it, UploadPartCopy in parts above.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "s3/bucket.hpp"
#include "s3/error.hpp"

namespace skiff::transfer {

// CopyObject takes sources of at most 5 GiB.
inline constexpr std::uint64_t kCopyThreshold = 5ULL * 1024 * 1024 * 1024;
inline constexpr std::uint64_t kCopyPartSize = 512ULL * 1024 * 1024;

struct CopyLayout {
    std::uint64_t threshold = kCopyThreshold;  // a larger source is copied in parts
    std::uint64_t partSize = kCopyPartSize;    // raised when 10,000 parts would not hold the source
};

// Copies `sourceKey` to `key`, content type and user metadata kept. A
// multipart copy that fails is aborted on the service.
std::expected<void, s3::Error> copyObject(const s3::BucketClient& bucket, const std::string& sourceKey,
                                          const std::string& key, CopyLayout layout = {});

}  // namespace skiff::transfer
