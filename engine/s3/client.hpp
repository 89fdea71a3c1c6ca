// The S3 client: the operations Skiff sends, signed with Signature Version 4,
// with the standard retry mode of the mainstream AWS SDKs: exponential
// back-off with full jitter; transport failures, time-outs, 5xx and
// throttling are retried, other 4xx never. Throttling (429, SlowDown and the
// like) gets a shorter first pause and more attempts than other failures, so
// that a busy service is waited out rather than given up on. Safe to use from
// several threads at once; each call blocks its thread until the outcome is known.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "s3/cancel.hpp"
#include "s3/endpoint.hpp"
#include "s3/error.hpp"
#include "s3/http.hpp"
#include "s3/service_time.hpp"
#include "s3/sigv4.hpp"

namespace skiff::s3 {

struct RetryPolicy {
    int maxAttempts = 3;
    std::chrono::milliseconds initialBackoff{1000};
    std::chrono::milliseconds maxBackoff{20000};
    // For a request whose last failure was throttling.
    int throttledMaxAttempts = 8;
    std::chrono::milliseconds throttledInitialBackoff{500};
};

struct ClientConfig {
    // An endpoint that could not be formed makes every request fail to build.
    std::expected<Endpoint, std::string> endpoint = std::unexpected(std::string("no endpoint"));
    std::string region = "auto";
    Addressing addressing = Addressing::Automatic;
    Credentials credentials;
    TransportOptions transport;
    RetryPolicy retry;
};

struct CompletedPart {
    std::string etag;  // as the service returned it, quotes included
    int partNumber = 0;
};

// ETag and upload id are passed on as the service sent them; absent when it sent none.
struct PutObjectOutput {
    std::optional<std::string> etag;
};
// User metadata (x-amz-meta-*): names lower-case without the prefix, in the order sent.
using UserMetadata = std::vector<std::pair<std::string, std::string>>;

struct CreateMultipartUploadOutput {
    std::optional<std::string> uploadId;
};
struct UploadPartOutput {
    std::optional<std::string> etag;
};
// What HeadObject tells of a stored object.
struct ObjectHead {
    std::uint64_t size = 0;
    std::string etag;  // quotes included; empty when the service sent none
    std::string lastModified;  // ISO 8601 in UTC, as listings give it; empty when not sent or unreadable
    std::string contentType;
    UserMetadata metadata;
};
// One object of a listing page.
struct ListedObject {
    std::string key;
    std::uint64_t size = 0;
    std::string lastModified;  // as the service wrote it (ISO 8601)
    std::string etag;          // quotes included
};
// One page of ListObjectsV2, keys and prefixes decoded.
struct ObjectListing {
    std::vector<std::string> folders;  // common prefixes
    std::vector<ListedObject> objects;
    std::optional<std::string> nextToken;  // none on the last page
};
// A key DeleteObjects did not delete, with the service's code and message.
struct DeleteFailure {
    std::string key;
    std::string code;
    std::string message;
};
// What one GET of an object's bytes answered; the body went to the caller's sink.
struct ObjectBytes {
    long status = 0;  // 200, or 206 for a range
    std::optional<std::string> etag;
};
// A part the service holds for a multipart upload.
struct ListedPart {
    int partNumber = 0;
    std::string etag;
    std::uint64_t size = 0;
};
// A multipart upload the service holds open, as ListMultipartUploads tells it.
struct OpenUpload {
    std::string key;
    std::string uploadId;
    std::optional<Instant> initiated;  // on the service's clock; none when not sent or unreadable
};
// The open uploads under a prefix, and the service's clock when it answered.
struct OpenUploads {
    std::vector<OpenUpload> uploads;
    std::optional<Instant> serviceTime;  // the Date of the last answer, to the second; none when not sent
};
// What one send() took, for figures, tests and callers that must know
// whether an earlier attempt may have reached the service.
struct SendStats {
    int attempts = 0;
    long newConnections = 0;  // over all attempts
};

class Client {
public:
    explicit Client(ClientConfig config);

    // Every operation takes an optional token that stops it from another thread.
    std::expected<void, Error> headBucket(std::string_view bucket, CancelToken* cancel = nullptr);
    std::expected<PutObjectOutput, Error> putObject(std::string_view bucket, std::string_view key,
                                                    std::string_view body, std::string_view contentType,
                                                    CancelToken* cancel = nullptr);
    // An empty type sends no Content-Type; the metadata goes as x-amz-meta-* headers.
    std::expected<CreateMultipartUploadOutput, Error> createMultipartUpload(std::string_view bucket,
                                                                            std::string_view key,
                                                                            std::string_view contentType,
                                                                            const UserMetadata& metadata = {},
                                                                            CancelToken* cancel = nullptr,
                                                                            SendStats* stats = nullptr);
    std::expected<UploadPartOutput, Error> uploadPart(std::string_view bucket, std::string_view key,
                                                      std::string_view uploadId, int partNumber,
                                                      std::string_view body, CancelToken* cancel = nullptr,
                                                      std::function<void(std::uint64_t)> onBodySent = {});
    std::expected<void, Error> completeMultipartUpload(std::string_view bucket, std::string_view key,
                                                       std::string_view uploadId,
                                                       const std::vector<CompletedPart>& parts,
                                                       CancelToken* cancel = nullptr);
    std::expected<void, Error> abortMultipartUpload(std::string_view bucket, std::string_view key,
                                                    std::string_view uploadId, CancelToken* cancel = nullptr);
    // A missing object is a service error with status 404.
    std::expected<ObjectHead, Error> headObject(std::string_view bucket, std::string_view key,
                                                CancelToken* cancel = nullptr);
    std::expected<void, Error> deleteObject(std::string_view bucket, std::string_view key,
                                            CancelToken* cancel = nullptr);
    // One page of ListObjectsV2 (encoding-type=url, so that keys of any bytes come back intact).
    std::expected<ObjectListing, Error> listObjects(std::string_view bucket, std::string_view prefix,
                                                    std::string_view delimiter,
                                                    const std::optional<std::string>& continuationToken,
                                                    int maxKeys, CancelToken* cancel = nullptr);
    // DeleteObjects for at most 1,000 keys, quiet: only the keys not deleted come back.
    std::expected<std::vector<DeleteFailure>, Error> deleteObjects(std::string_view bucket,
                                                                   const std::vector<std::string>& keys,
                                                                   CancelToken* cancel = nullptr);
    // CopyObject within the bucket, metadata copied.
    std::expected<void, Error> copyObject(std::string_view bucket, std::string_view sourceKey, std::string_view key,
                                          CancelToken* cancel = nullptr);
    // UploadPartCopy of the source's bytes first to last (inclusive); the part's ETag.
    std::expected<UploadPartOutput, Error> uploadPartCopy(std::string_view bucket, std::string_view key,
                                                          std::string_view uploadId, int partNumber,
                                                          std::string_view sourceKey, std::uint64_t first,
                                                          std::uint64_t last, CancelToken* cancel = nullptr);
    // One attempt at GET of the object's bytes from `from` on, only while its
    // ETag is still `ifMatch` when one is given. The bytes of a 2xx answer go
    // to `sink` as they arrive (a false return stops the transfer); a
    // changed object is a service error with status 412.
    std::expected<ObjectBytes, Error> getObject(std::string_view bucket, std::string_view key, std::uint64_t from,
                                                std::string_view ifMatch,
                                                const std::function<bool(long status, std::string_view bytes)>& sink,
                                                CancelToken* cancel = nullptr);
    // ListObjectsV2 for no keys: reaches the bucket as HeadBucket does, but a
    // refusal comes with the service's error document, so its code is known.
    std::expected<void, Error> listNoObjects(std::string_view bucket, CancelToken* cancel = nullptr);
    // Every part of the upload in part-number order, asked for `pageSize` at a
    // time and followed page after page by part-number-marker.
    std::expected<std::vector<ListedPart>, Error> listParts(std::string_view bucket, std::string_view key,
                                                            std::string_view uploadId, int pageSize = 1000,
                                                            CancelToken* cancel = nullptr);
    // Every open multipart upload whose key starts with `prefix`, followed
    // page after page by key-marker and upload-id-marker (encoding-type=url,
    // so that keys of any bytes come back intact).
    std::expected<OpenUploads, Error> listMultipartUploads(std::string_view bucket, std::string_view prefix,
                                                           int pageSize = 1000, CancelToken* cancel = nullptr);

    using SendStats = s3::SendStats;

    // Sends one operation with retries. Public for operations not listed above.
    struct Call {
        std::string_view method{};
        std::string_view bucket{};
        std::optional<std::string_view> key{};  // none for bucket operations
        QueryParams query{};
        HeaderList headers{};  // beyond host, date and payload hash
        std::string_view body{};
        // The service may answer 2xx and still report an error in an <Error> body.
        bool errorMayComeWithSuccess = false;
        std::function<void(std::uint64_t)> onBodySent{};  // body bytes sent by the current attempt
        // How long a fully sent body may wait for its answer, when not the transport's own limit.
        std::optional<std::chrono::milliseconds> answerLimit{};
        // Takes the bytes of a 2xx answer instead of the response body.
        std::function<bool(long status, std::string_view bytes)> onBodyReceived{};
        // Attempts at most, when not the retry policy's (a streamed body cannot be taken again).
        std::optional<int> maxAttempts{};
    };
    std::expected<HttpResponse, Error> send(const Call& call, CancelToken* cancel, SendStats* stats = nullptr);

private:
    std::expected<HttpResponse, Error> attempt(const Call& call, const Target& target, const std::string& payloadHash,
                                               CancelToken* cancel);

    const ClientConfig config_;
    Transport transport_;
};

// Whether the standard retry mode tries a failed request again. Such a
// failure may also pass later on: the service out of reach, slow or busy.
bool isRetryable(const Error& error);

// Whether the service asked for fewer requests (429, SlowDown and the like).
bool isThrottling(const Error& error);

}  // namespace skiff::s3
