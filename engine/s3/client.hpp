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
};
// A part the service holds for a multipart upload.
struct ListedPart {
    int partNumber = 0;
    std::string etag;
    std::uint64_t size = 0;
};

class Client {
public:
    explicit Client(ClientConfig config);

    // Every operation takes an optional token that stops it from another thread.
    std::expected<void, Error> headBucket(std::string_view bucket, CancelToken* cancel = nullptr);
    std::expected<PutObjectOutput, Error> putObject(std::string_view bucket, std::string_view key,
                                                    std::string_view body, std::string_view contentType,
                                                    CancelToken* cancel = nullptr);
    std::expected<CreateMultipartUploadOutput, Error> createMultipartUpload(std::string_view bucket,
                                                                            std::string_view key,
                                                                            std::string_view contentType,
                                                                            CancelToken* cancel = nullptr);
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
    // ListObjectsV2 for no keys: reaches the bucket as HeadBucket does, but a
    // refusal comes with the service's error document, so its code is known.
    std::expected<void, Error> listNoObjects(std::string_view bucket, CancelToken* cancel = nullptr);
    // Every part of the upload in part-number order, asked for `pageSize` at a
    // time and followed page after page by part-number-marker.
    std::expected<std::vector<ListedPart>, Error> listParts(std::string_view bucket, std::string_view key,
                                                            std::string_view uploadId, int pageSize = 1000,
                                                            CancelToken* cancel = nullptr);

    // What one send() took, for figures and tests.
    struct SendStats {
        int attempts = 0;
        long newConnections = 0;  // over all attempts
    };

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
