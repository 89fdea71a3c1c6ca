/*
 * Copies an object on the service without passing its bytes through this process. copyObject reads
 * the source's head first, since the size decides between a single request and copyInParts, and
 * the head's content type and metadata are handed to the multipart upload, which does not take
 * them from the source by itself. Parts are copied one after another.
 */
#include "transfer/object_copy.hpp"

#include <algorithm>
#include <vector>

namespace skiff::transfer {

namespace {

constexpr std::uint64_t kMaxParts = 10000;

std::expected<void, s3::Error> copyInParts(const s3::BucketClient& bucket, const std::string& sourceKey,
                                           const std::string& key, const s3::ObjectHead& source,
                                           std::uint64_t partSize) {
    s3::Client& s3 = *bucket.s3;
    auto created = s3.createMultipartUpload(bucket.bucketName, key, source.contentType, source.metadata);
    if (!created) return std::unexpected(std::move(created.error()));
    if (!created->uploadId)
        return std::unexpected(s3::makeError(s3::ErrorKind::ResponseError, "CreateMultipartUpload answered without an upload id"));
    const std::string& uploadId = *created->uploadId;
    // Once an upload id exists, each failure leaves through here; the abort's own result is
    // ignored so that the first error is the one reported.
    const auto failed = [&](s3::Error error) -> std::expected<void, s3::Error> {
        (void)s3.abortMultipartUpload(bucket.bucketName, key, uploadId);
        return std::unexpected(std::move(error));
    };
    std::vector<s3::CompletedPart> parts;
    for (std::uint64_t first = 0; first < source.size; first += partSize) {
        const int number = static_cast<int>(parts.size()) + 1;
        // Ranges include their last byte: 10 bytes in parts of 4 give 0-3, 4-7 and 8-9.
        const std::uint64_t last = std::min(source.size, first + partSize) - 1;
        auto part = s3.uploadPartCopy(bucket.bucketName, key, uploadId, number, sourceKey, first, last);
        if (!part) return failed(std::move(part.error()));
        if (!part->etag)
            return failed(s3::makeError(s3::ErrorKind::ResponseError, "UploadPartCopy answered without an ETag"));
        parts.push_back({*part->etag, number});
    }
    if (auto done = s3.completeMultipartUpload(bucket.bucketName, key, uploadId, parts); !done)
        return failed(std::move(done.error()));
    return {};
}

}  // namespace

std::expected<void, s3::Error> copyObject(const s3::BucketClient& bucket, const std::string& sourceKey,
                                          const std::string& key, CopyLayout layout) {
    auto source = bucket.s3->headObject(bucket.bucketName, sourceKey);
    if (!source) return std::unexpected(std::move(source.error()));
    // An empty source also ends here, so copyInParts has at least one part to copy.
    if (source->size <= layout.threshold) return bucket.s3->copyObject(bucket.bucketName, sourceKey, key);
    // Rounded up so that the parts suffice: with a part size of 1, 25,000 bytes give 34,999 /
    // 10,000 = 3, hence 8,334 parts.
    const std::uint64_t partSize = std::max(layout.partSize, (source->size + kMaxParts - 1) / kMaxParts);
    return copyInParts(bucket, sourceKey, key, *source, partSize);
}

}  // namespace skiff::transfer
