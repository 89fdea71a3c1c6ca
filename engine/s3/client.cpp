/*
 * Turns S3 operations into signed HTTP requests and turns the answers into typed results or an
 * Error. The operations fill a Call and hand it to send, which resolves the address, hashes the
 * body once and loops over attempt; attempt signs and performs a single request. A failed attempt
 * is classified by serviceError, isThrottling and isRetryable, which decide whether send pauses
 * and tries again. Operations that need the answer's XML pass it to readDocument after send has
 * returned, so a failure found there goes straight to the caller without another attempt.
 */
#include "s3/client.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <random>
#include <thread>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "runtime/crypto.hpp"

namespace skiff::s3 {

namespace {

// Error codes the standard retry mode treats as throttling.
constexpr std::string_view kThrottlingCodes[] = {
    "Throttling", "ThrottlingException", "ThrottledException", "RequestThrottledException",
    "TooManyRequestsException", "ProvisionedThroughputExceededException", "TransactionInProgressException",
    "RequestLimitExceeded", "BandwidthLimitExceeded", "LimitExceededException", "RequestThrottled",
    "SlowDown", "PriorRequestNotComplete", "EC2ThrottledException",
};

// Error codes the standard retry mode treats as transient.
constexpr std::string_view kTransientCodes[] = {"RequestTimeout", "RequestTimeoutException", "InternalError"};

// N is deduced from the array, so a code can be added to either list without touching a count. The
// comparison is exact, including upper and lower case.
template <std::size_t N>
bool listed(const std::string_view (&codes)[N], std::string_view code) {
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Full jitter: a pause drawn evenly between 0 and the exponential ceiling.
std::chrono::milliseconds backoff(std::chrono::milliseconds initial, std::chrono::milliseconds cap, int attempt) {
    // One generator per thread, so that concurrent uploads draw pauses without a lock and from
    // separately seeded sequences.
    thread_local std::mt19937_64 random{std::random_device{}()};
    // The attempt number starts at 1, so the first pause has `initial` as its ceiling and each
    // later one doubles it up to `cap`. With 100 ms and a cap of 1000 ms the ceilings are 100,
    // 200, 400, 800, 1000. The shift stops at 30, which keeps it within the 64-bit operand however
    // many attempts are allowed.
    const double ceiling = std::min<double>(static_cast<double>(cap.count()),
                                            static_cast<double>(initial.count()) *
                                                static_cast<double>(1ULL << std::min(attempt - 1, 30)));
    return std::chrono::milliseconds(
        static_cast<long long>(std::uniform_real_distribution<double>(0.0, 1.0)(random) * ceiling));
}

// The status a service error code is normally sent with, for an error that
// came in a 2xx answer; the retry rule then treats both alike.
long usualStatusOf(std::string_view code, long status) {
    // ServiceUnavailable stands in neither list of codes, so inside a 200 answer only the 503
    // given here makes it retryable.
    if (code == "InternalError") return 500;
    if (code == "ServiceUnavailable" || code == "SlowDown") return 503;
    return status;
}

// The service's error document, or nothing when the body is not one (a 2xx
// answer without an <Error> body is no error).
std::optional<Error> serviceError(const HttpResponse& response) {
    // The status of the answer is kept unless an <Error> body came with a 2xx; so a 404 stays 404,
    // while SlowDown inside a 200 is reported as 503.
    pugi::xml_document doc;
    Error e;
    e.kind = ErrorKind::ServiceError;
    e.status = response.status;
    // An empty body, as HEAD answers have, skips the parsing and is judged by its status alone
    // below.
    if (!response.body.empty() && doc.load_buffer(response.body.data(), response.body.size())) {
        pugi::xml_node root = doc.document_element();
        if (std::string_view(root.name()) == "Error") {
            e.code = root.child_value("Code");
            // The detail quotes the status that was received, even where e.status is then replaced
            // by the usual one.
            e.detail = fmt::format("HTTP {} {}: {}", response.status, e.code, root.child_value("Message"));
            if (response.status >= 200 && response.status < 300) e.status = usualStatusOf(e.code, response.status);
            return e;
        }
    }
    // Reached when the body is empty, unreadable or has another root. Outside 2xx the answer is
    // still an error, but its code stays empty, so the retry rules have only the status to go by.
    if (response.status >= 200 && response.status < 300) return std::nullopt;
    e.detail = fmt::format("HTTP {}", response.status);
    return e;
}

// Parses a success body; unreadable XML or an error document is a failure.
std::expected<pugi::xml_document, Error> readDocument(const HttpResponse& response) {
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(response.body.data(), response.body.size());
    // An empty body fails here too: pugixml reports a document without a root element as a parse
    // error.
    if (!parsed || !doc.document_element())
        return std::unexpected(makeError(ErrorKind::ResponseError,
                                         fmt::format("unreadable XML in the response: {}", parsed.description())));
    // serviceError parses the same body again and finds the same <Error> root, so the optional it
    // returns holds a value here.
    if (std::string_view(doc.document_element().name()) == "Error") return std::unexpected(*serviceError(response));
    return doc;
}

// Kept in lower case because headObject compares it with header names that went through lowerCase.
constexpr std::string_view kMetaPrefix = "x-amz-meta-";

// Changes ASCII letters only and does not depend on the locale; other bytes pass through as they
// are.
std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The text of an encoding-type=url value: %XX escapes, and "+" for a space.
std::string urlDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Returns -1 for a character that is no hex digit, which the loop below uses to recognise a
    // malformed escape.
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // "a%2Fb+c" becomes "a/b c". A "%" without two hex digits after it is copied literally, so
    // "50%" and "%zz" come out unchanged. After a valid escape i moves by two here and by one more
    // in the loop header, which passes the three characters.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Raw XML text of a document built here.
std::string xmlText(const pugi::xml_document& doc) {
    // pugixml writes in chunks, so write may be called several times for one document and has to
    // append.
    struct Writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
    } out;
    doc.save(out, "", pugi::format_raw);
    return std::move(out.text);
}

// The x-amz-copy-source value of an object of the bucket.
std::string copySource(std::string_view bucket, std::string_view key) {
    // The key is percent-encoded because it travels in a header, with its slashes kept as
    // separators between the path segments.
    return fmt::format("/{}/{}", bucket, sigv4::uriEncode(key, /*keepSlash=*/true));
}

}  // namespace

// A 503 alone is not throttling: with the code SlowDown it is, and without a code it is retried
// under the ordinary limits. A 429 counts whatever its code.
bool isThrottling(const Error& error) {
    return !error.cancelled && error.kind == ErrorKind::ServiceError &&
           (error.status == 429 || listed(kThrottlingCodes, error.code));
}

// A cancelled error is refused first, since its kind, for example DispatchFailure, would otherwise
// allow another attempt.
bool isRetryable(const Error& error) {
    if (error.cancelled) return false;
    switch (error.kind) {
        // The same arguments would fail to form a request again, so repeating it gains nothing.
        case ErrorKind::ConstructionFailure: return false;
        case ErrorKind::TimeoutError:
        case ErrorKind::DispatchFailure:
        case ErrorKind::ResponseError: return true;
        case ErrorKind::ServiceError:
            // Other statuses, such as 403, 404 or 501, are retried only when their code is in one
            // of the two lists.
            if (error.status == 500 || error.status == 502 || error.status == 503 || error.status == 504) return true;
            return isThrottling(error) || listed(kTransientCodes, error.code);
    }
    return false;
}

// transport_ is built from the member config_, because the parameter has already been moved from.
// Members are initialised in the order of their declaration, so config_ has to stay declared
// before transport_.
Client::Client(ClientConfig config) : config_(std::move(config)), transport_(config_.transport) {}

// Repeats one call until it succeeds, fails for good, runs out of attempts or is cancelled. An
// answer is returned only with a 2xx status; for other statuses the caller gets an Error.
std::expected<HttpResponse, Error> Client::send(const Call& call, CancelToken* cancel, SendStats* stats) {
    // An address that cannot be formed ends the call before any attempt and before `stats` is
    // reset.
    auto target = requestTarget(config_.endpoint, call.bucket, call.key, config_.addressing);
    if (!target) return std::unexpected(std::move(target.error()));

    // The body does not change between attempts, so it is hashed once here, while the date and
    // signature are made anew in attempt.
    const std::string payloadHash = sigv4::sha256Hex(call.body);
    SendStats local;
    // The counts go to the caller's struct when there is one, else to a local that is thrown away;
    // the loop then needs no null checks. They are reset first, so a struct used again does not
    // add up over calls.
    SendStats& counted = stats ? *stats : local;
    counted = {};
    for (int attempt = 1;; ++attempt) {
        // Checked before the first attempt as well, so a token that is already cancelled sends
        // nothing and leaves the attempt count at 0.
        if (cancel && cancel->cancelled()) {
            Error e = makeError(ErrorKind::DispatchFailure, "request cancelled");
            e.cancelled = true;
            return std::unexpected(std::move(e));
        }
        ++counted.attempts;
        auto outcome = this->attempt(call, *target, payloadHash, cancel);
        std::optional<Error> failure;
        if (!outcome) {
            failure = std::move(outcome.error());
        } else {
            // Only attempts that got an answer report their connections; one that failed in the
            // transport adds to attempts alone.
            counted.newConnections += outcome->newConnections;
            // The body of a 2xx answer is searched for an error only for calls that declare one
            // possible. Others skip this extra parse, which would otherwise read each listing
            // twice.
            if (outcome->status < 200 || outcome->status >= 300 || call.errorMayComeWithSuccess)
                failure = serviceError(*outcome);
        }
        if (!failure) return outcome;
        const RetryPolicy& retry = config_.retry;
        const bool throttled = isThrottling(*failure);
        // A limit set on the call overrides the policy, even for throttling. Otherwise the latest
        // failure chooses the limit: with maxAttempts 3 and throttledMaxAttempts 5, a throttled
        // third attempt is followed by a fourth, but a timeout on that fourth ends the call. The
        // max keeps throttling from ever getting fewer attempts than other failures.
        const int allowed = call.maxAttempts ? *call.maxAttempts
                            : throttled     ? std::max(retry.throttledMaxAttempts, retry.maxAttempts)
                                            : retry.maxAttempts;
        if (attempt >= allowed || !isRetryable(*failure)) return std::unexpected(std::move(*failure));
        // The attempt number counts failures of both sorts, so the ceiling keeps growing when a
        // timeout is followed by throttling.
        const auto pause =
            backoff(throttled ? retry.throttledInitialBackoff : retry.initialBackoff, retry.maxBackoff, attempt);
        // Without a token nothing can end the pause early, so the thread simply sleeps.
        if (!cancel) {
            std::this_thread::sleep_for(pause);
        } else if (cancel->sleepFor(pause)) {
            // The service's last failure is returned, marked as cancelled, so its code and detail
            // stay available while isRetryable and isThrottling turn it down.
            failure->cancelled = true;
            return std::unexpected(std::move(*failure));
        }
    }
}

// Signs and sends once. It runs anew for each retry because the signature covers the date, and S3
// refuses a request whose date is too old.
std::expected<HttpResponse, Error> Client::attempt(const Call& call, const Target& target,
                                                   const std::string& payloadHash, CancelToken* cancel) {
    const std::string query = sigv4::canonicalQuery(call.query);
    // One value serves both the header and the signature; reading the clock twice could give two
    // different seconds and a signature that does not match.
    const std::string date = sigv4::amzDate(std::chrono::system_clock::now());
    // Works on a copy, so that a retry starts again from the caller's headers, without the Host,
    // date and Authorization added here.
    HeaderList headers = call.headers;
    headers.emplace_back("Host", target.host);
    headers.emplace_back("x-amz-content-sha256", payloadHash);
    headers.emplace_back("x-amz-date", date);
    // Holds a pointer to `headers`, so the signature must be computed before the list is changed
    // or moved away. Authorization is added only afterwards, as it cannot be part of what it
    // signs.
    const sigv4::Request signable{call.method, target.path, query, &headers, payloadHash, date, config_.region, "s3"};
    std::string authorization = sigv4::authorization(signable, config_.credentials);
    headers.emplace_back("Authorization", std::move(authorization));

    // Dereferenced without a check because send calls attempt only after requestTarget has
    // accepted this endpoint.
    const Endpoint& endpoint = *config_.endpoint;
    HttpRequest request;
    request.method = std::string(call.method);
    // Path, query and host are the very strings that were signed; building any of them a second
    // way could make the signature fail.
    request.url = fmt::format("{}://{}{}{}{}", endpoint.scheme, target.host, target.path, query.empty() ? "" : "?", query);
    request.headers = std::move(headers);
    request.body = call.body;
    // Copied, not moved: the call is used again by the next attempt, so a callback may be run by
    // more than one of them.
    request.onBodySent = call.onBodySent;
    request.answerLimit = call.answerLimit;
    request.onBodyReceived = call.onBodyReceived;
    return transport_.perform(request, cancel);
}

// A HEAD answer has no body, so a refusal carries a status such as 403 or 404 but no service code.
std::expected<void, Error> Client::headBucket(std::string_view bucket, CancelToken* cancel) {
    auto response = send({.method = "HEAD", .bucket = bucket}, cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    return {};
}

// Sends the whole object in one request, and a retry sends the body again from its start.
std::expected<PutObjectOutput, Error> Client::putObject(std::string_view bucket, std::string_view key,
                                                        std::string_view body, std::string_view contentType,
                                                        CancelToken* cancel) {
    auto response = send({.method = "PUT",
                          .bucket = bucket,
                          .key = key,
                          .headers = {{"Content-Type", std::string(contentType)}},
                          .body = body},
                         cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    // The ETag is passed on as the header gave it; an answer without one is still a success.
    return PutObjectOutput{response->header("ETag")};
}

// Starts a multipart upload; the content type and metadata are given here because the later part
// requests do not carry them.
std::expected<CreateMultipartUploadOutput, Error> Client::createMultipartUpload(std::string_view bucket,
                                                                                std::string_view key,
                                                                                std::string_view contentType,
                                                                                const UserMetadata& metadata,
                                                                                CancelToken* cancel, SendStats* stats) {
    HeaderList headers;
    // An empty type sends no header at all, which leaves the choice to the service.
    if (!contentType.empty()) headers.emplace_back("Content-Type", std::string(contentType));
    for (const auto& [name, value] : metadata) headers.emplace_back(std::string(kMetaPrefix) + name, value);
    auto response =
        send({.method = "POST", .bucket = bucket, .key = key, .query = {{"uploads", ""}}, .headers = std::move(headers)},
             cancel, stats);
    if (!response) return std::unexpected(std::move(response.error()));
    auto doc = readDocument(*response);
    if (!doc) return std::unexpected(std::move(doc.error()));
    pugi::xml_node id = doc->document_element().child("UploadId");
    // An answer without an <UploadId> is returned as an output with no ID, not as an error, so the
    // caller has to check for it before uploading parts.
    if (!id) return CreateMultipartUploadOutput{};
    return CreateMultipartUploadOutput{std::string(id.child_value())};
}

std::expected<UploadPartOutput, Error> Client::uploadPart(std::string_view bucket, std::string_view key,
                                                          std::string_view uploadId, int partNumber,
                                                          std::string_view body, CancelToken* cancel,
                                                          std::function<void(std::uint64_t)> onBodySent) {
    // The wait for the answer is the shorter of the two stall limits: with 60 s for parts and 20 s
    // in general it is 20 s, so lowering the general limit also lowers this one.
    auto response = send({.method = "PUT",
                          .bucket = bucket,
                          .key = key,
                          .query = {{"partNumber", std::to_string(partNumber)}, {"uploadId", std::string(uploadId)}},
                          .body = body,
                          .onBodySent = std::move(onBodySent),
                          .answerLimit = std::min(config_.transport.stallLimits.partAnswer,
                                                  config_.transport.stallLimits.answer)},
                         cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    return UploadPartOutput{response->header("ETag")};
}

// Joins the uploaded parts into the object. S3 may send a 200 status first and an <Error> body
// later, so the call sets errorMayComeWithSuccess; send then treats such a body as a failure and
// can retry it.
std::expected<void, Error> Client::completeMultipartUpload(std::string_view bucket, std::string_view key,
                                                           std::string_view uploadId,
                                                           const std::vector<CompletedPart>& parts,
                                                           CancelToken* cancel) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("CompleteMultipartUpload");
    root.append_attribute("xmlns") = "http://s3.amazonaws.com/doc/2006-03-01/";
    // Parts are written in the order given, and S3 demands ascending part numbers, so the caller
    // must pass them sorted.
    for (const CompletedPart& part : parts) {
        pugi::xml_node node = root.append_child("Part");
        node.append_child("ETag").text() = part.etag.c_str();
        node.append_child("PartNumber").text() = part.partNumber;
    }
    const std::string body = xmlText(doc);

    auto response = send({.method = "POST",
                          .bucket = bucket,
                          .key = key,
                          .query = {{"uploadId", std::string(uploadId)}},
                          .headers = {{"Content-Type", "application/xml"}},
                          .body = body,
                          .errorMayComeWithSuccess = true},
                         cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    // Only the readability of the result is checked and its contents are dropped. A 2xx answer
    // with an empty or broken body is reported as a failure, although the service may have
    // completed the upload.
    auto result = readDocument(*response);
    if (!result) return std::unexpected(std::move(result.error()));
    return {};
}

// A 404 for an upload that no longer exists comes back as a ServiceError, so a caller that only
// wants it gone has to accept that status itself.
std::expected<void, Error> Client::abortMultipartUpload(std::string_view bucket, std::string_view key,
                                                        std::string_view uploadId, CancelToken* cancel) {
    auto response = send({.method = "DELETE", .bucket = bucket, .key = key, .query = {{"uploadId", std::string(uploadId)}}},
                         cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    return {};
}

// Everything comes from headers. A missing ETag or content type becomes an empty string, but a
// missing size fails the call.
std::expected<ObjectHead, Error> Client::headObject(std::string_view bucket, std::string_view key,
                                                    CancelToken* cancel) {
    auto response = send({.method = "HEAD", .bucket = bucket, .key = key}, cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    ObjectHead head;
    head.etag = response->header("ETag").value_or("");
    // An absent or unreadable date leaves lastModified empty instead of failing the call.
    const std::optional<Instant> modified = fromHttpDate(response->header("Last-Modified").value_or(""));
    head.lastModified = modified ? isoTime(*modified) : std::string();
    head.contentType = response->header("Content-Type").value_or("");
    // HTTP header names ignore case, so "X-Amz-Meta-Owner" and "x-amz-meta-owner" both give the
    // metadata name "owner". A header that is only the prefix, with no name after it, is passed
    // over.
    for (const auto& [name, value] : response->headers)
        if (name.size() > kMetaPrefix.size() && lowerCase(name.substr(0, kMetaPrefix.size())) == kMetaPrefix)
            head.metadata.emplace_back(lowerCase(name.substr(kMetaPrefix.size())), value);
    // The whole text must be a number: an empty value fails with an error code, and "12a" stops
    // before the end of the text.
    const std::string length = response->header("Content-Length").value_or("");
    auto [end, parsed] = std::from_chars(length.data(), length.data() + length.size(), head.size);
    if (parsed != std::errc() || end != length.data() + length.size())
        return std::unexpected(makeError(ErrorKind::ResponseError, "HeadObject answered without a readable Content-Length"));
    return head;
}

// S3 answers a delete of a key that does not exist with success too, so this result does not prove
// that there was an object.
std::expected<void, Error> Client::deleteObject(std::string_view bucket, std::string_view key, CancelToken* cancel) {
    auto response = send({.method = "DELETE", .bucket = bucket, .key = key}, cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    return {};
}

// Asks for a listing of zero keys, which tests the address, the credentials and the right to list
// without fetching any entries. The body is parsed as well, so a 200 answer that holds no readable
// XML does not pass.
std::expected<void, Error> Client::listNoObjects(std::string_view bucket, CancelToken* cancel) {
    auto response = send({.method = "GET", .bucket = bucket, .query = {{"list-type", "2"}, {"max-keys", "0"}}}, cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    auto listing = readDocument(*response);
    if (!listing) return std::unexpected(std::move(listing.error()));
    return {};
}

// Collects the pages into one list. With 2500 consecutive parts and a page size of 1000 it makes
// three requests, with no marker, then 1000, then 2000. If any page fails, the parts gathered so
// far are dropped.
std::expected<std::vector<ListedPart>, Error> Client::listParts(std::string_view bucket, std::string_view key,
                                                                std::string_view uploadId, int pageSize,
                                                                CancelToken* cancel) {
    std::vector<ListedPart> parts;
    // Part numbers start at 1, so 0 can stand for the first page, which is asked for without a
    // marker.
    long long marker = 0;
    for (;;) {
        QueryParams query{{"uploadId", std::string(uploadId)}, {"max-parts", std::to_string(pageSize)}};
        if (marker > 0) query.emplace_back("part-number-marker", std::to_string(marker));
        auto response = send({.method = "GET", .bucket = bucket, .key = key, .query = std::move(query)}, cancel);
        if (!response) return std::unexpected(std::move(response.error()));
        auto doc = readDocument(*response);
        if (!doc) return std::unexpected(std::move(doc.error()));
        const pugi::xml_node root = doc->document_element();
        // pugixml gives 0 or an empty string for a missing child, so an incomplete <Part> is still
        // added, with those values.
        for (pugi::xml_node part : root.children("Part")) {
            parts.push_back({part.child("PartNumber").text().as_int(), part.child_value("ETag"),
                             part.child("Size").text().as_ullong()});
        }
        // A missing IsTruncated reads as false and ends the loop with what has been gathered.
        if (!root.child("IsTruncated").text().as_bool()) return parts;
        // A missing marker reads as 0, which the check below refuses, since `marker` is never
        // negative.
        const long long next = root.child("NextPartNumberMarker").text().as_llong();
        // A marker that does not move on would ask for the same page for ever.
        if (next <= marker)
            return std::unexpected(makeError(ErrorKind::ResponseError, "a truncated part list without a next marker"));
        marker = next;
    }
}

// Gathers the open uploads under the prefix over as many pages as needed; an empty prefix covers
// the whole bucket. A failure on any page discards the earlier ones.
std::expected<OpenUploads, Error> Client::listMultipartUploads(std::string_view bucket, std::string_view prefix,
                                                               int pageSize, CancelToken* cancel) {
    OpenUploads open;
    // Optional, so that no value means the first page; after that a position is the pair of key
    // and upload ID.
    std::optional<std::string> keyMarker;
    std::string uploadIdMarker;
    for (;;) {
        QueryParams query{{"uploads", ""}, {"encoding-type", "url"}, {"max-uploads", std::to_string(pageSize)}};
        if (!prefix.empty()) query.emplace_back("prefix", std::string(prefix));
        if (keyMarker) {
            query.emplace_back("key-marker", *keyMarker);
            // One key can have several open uploads. The ID marker lets a page continue among
            // them, where the key marker alone would go on with the next key.
            if (!uploadIdMarker.empty()) query.emplace_back("upload-id-marker", uploadIdMarker);
        }
        auto response = send({.method = "GET", .bucket = bucket, .query = std::move(query)}, cancel);
        if (!response) return std::unexpected(std::move(response.error()));
        auto doc = readDocument(*response);
        if (!doc) return std::unexpected(std::move(doc.error()));
        // Overwritten on each page, so the caller gets the time of the last answer, or none when
        // its Date cannot be read.
        open.serviceTime = fromHttpDate(response->header("Date").value_or(""));
        const pugi::xml_node root = doc->document_element();
        // A service that ignores encoding-type sends the keys as they are.
        const bool encoded = std::string_view(root.child_value("EncodingType")) == "url";
        const auto text = [encoded](const char* value) { return encoded ? urlDecoded(value) : std::string(value); };
        for (pugi::xml_node upload : root.children("Upload"))
            open.uploads.push_back({text(upload.child_value("Key")), upload.child_value("UploadId"),
                                    fromIsoTime(upload.child_value("Initiated"))});
        if (!root.child("IsTruncated").text().as_bool()) return open;
        // Decoded before it goes back as key-marker, because the query is encoded again when it is
        // signed; the encoded form would be escaped twice and name another key.
        std::string nextKey = text(root.child_value("NextKeyMarker"));
        // Not decoded, since encoding-type does not cover upload IDs. Either marker may stand
        // still as long as the other moves: from key "a" with ID "1" to key "a" with ID "2" is
        // progress.
        std::string nextUploadId = root.child_value("NextUploadIdMarker");
        // Markers that do not move on would ask for the same page for ever.
        if (nextKey.empty() || (keyMarker && nextKey == *keyMarker && nextUploadId == uploadIdMarker))
            return std::unexpected(makeError(ErrorKind::ResponseError, "a truncated upload list without a next marker"));
        keyMarker = std::move(nextKey);
        uploadIdMarker = std::move(nextUploadId);
    }
}

// Fetches a single page; the caller goes on by passing nextToken back as continuationToken, with
// the same prefix and delimiter.
std::expected<ObjectListing, Error> Client::listObjects(std::string_view bucket, std::string_view prefix,
                                                        std::string_view delimiter,
                                                        const std::optional<std::string>& continuationToken,
                                                        int maxKeys, CancelToken* cancel) {
    QueryParams query{{"list-type", "2"}, {"encoding-type", "url"}, {"max-keys", std::to_string(maxKeys)}};
    if (!prefix.empty()) query.emplace_back("prefix", std::string(prefix));
    if (!delimiter.empty()) query.emplace_back("delimiter", std::string(delimiter));
    // The token is opaque and goes back exactly as it was received; encoding-type does not apply
    // to it.
    if (continuationToken) query.emplace_back("continuation-token", *continuationToken);
    auto response = send({.method = "GET", .bucket = bucket, .query = std::move(query)}, cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    auto doc = readDocument(*response);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const pugi::xml_node root = doc->document_element();
    // A service that ignores encoding-type sends the keys as they are.
    const bool encoded = std::string_view(root.child_value("EncodingType")) == "url";
    // Applied to keys and prefixes only. Decoding without the service's confirmation would damage
    // a plain key such as "a+b", turning it into "a b".
    const auto text = [encoded](const char* value) { return encoded ? urlDecoded(value) : std::string(value); };
    ObjectListing listing;
    // These appear only when a delimiter was sent: with "/" the keys "a/1" and "a/2" are folded
    // into the one prefix "a/".
    for (pugi::xml_node folder : root.children("CommonPrefixes"))
        listing.folders.push_back(text(folder.child_value("Prefix")));
    for (pugi::xml_node object : root.children("Contents"))
        listing.objects.push_back({text(object.child_value("Key")), object.child("Size").text().as_ullong(),
                                   object.child_value("LastModified"), object.child_value("ETag")});
    // nextToken is set only here, so its absence tells the caller that this was the last page.
    if (root.child("IsTruncated").text().as_bool()) {
        std::string next = root.child_value("NextContinuationToken");
        // A truncated page without a token would be asked for again for ever.
        if (next.empty())
            return std::unexpected(makeError(ErrorKind::ResponseError, "a truncated listing without a continuation token"));
        listing.nextToken = std::move(next);
    }
    return listing;
}

// Deletes a batch with one request. An Error means the request as a whole failed, whereas a
// returned list names the single keys that were refused; an empty list means that no refusal was
// reported. S3 takes at most 1000 keys at a time and the list is sent as given, so the caller has
// to split longer ones.
std::expected<std::vector<DeleteFailure>, Error> Client::deleteObjects(std::string_view bucket,
                                                                       const std::vector<std::string>& keys,
                                                                       CancelToken* cancel) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Delete");
    root.append_attribute("xmlns") = "http://s3.amazonaws.com/doc/2006-03-01/";
    // In quiet mode the answer leaves out the keys that were deleted and lists only the failures.
    root.append_child("Quiet").text() = "true";
    // pugixml escapes characters such as "&" and "<" in the key when the document is written.
    for (const std::string& key : keys) root.append_child("Object").append_child("Key").text() = key.c_str();
    const std::string body = xmlText(doc);
    // The service refuses DeleteObjects without the body's MD5.
    auto hasher = runtime::crypto::Hasher::start(runtime::crypto::Hasher::Algorithm::Md5);
    // Stays empty if starting, feeding or finishing the hash fails, so one check covers the three
    // steps.
    std::optional<std::string> md5;
    if (hasher && hasher->update(body)) md5 = hasher->finish();
    if (!md5) return std::unexpected(makeError(ErrorKind::ConstructionFailure, "the body's MD5 could not be computed"));

    // Content-MD5 takes the Base64 of the raw 16 digest bytes, 24 characters, and not the digest
    // in hex.
    auto response = send({.method = "POST",
                          .bucket = bucket,
                          .query = {{"delete", ""}},
                          .headers = {{"Content-Type", "application/xml"},
                                      {"Content-MD5", runtime::crypto::base64Encode(*md5)}},
                          .body = body,
                          .errorMayComeWithSuccess = true},
                         cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    auto result = readDocument(*response);
    if (!result) return std::unexpected(std::move(result.error()));
    // These <Error> elements lie inside the result and concern one key each; an <Error> as the
    // root was already turned into a failure by send.
    std::vector<DeleteFailure> failures;
    for (pugi::xml_node error : result->document_element().children("Error"))
        failures.push_back({error.child_value("Key"), error.child_value("Code"), error.child_value("Message")});
    return failures;
}

// Copies within one bucket on the service's side, so no object data passes through here. As with
// completing an upload, an error can follow a 200 status, hence the flag and the reading of the
// body.
std::expected<void, Error> Client::copyObject(std::string_view bucket, std::string_view sourceKey,
                                              std::string_view key, CancelToken* cancel) {
    auto response = send({.method = "PUT",
                          .bucket = bucket,
                          .key = key,
                          .headers = {{"x-amz-copy-source", copySource(bucket, sourceKey)}},
                          .errorMayComeWithSuccess = true},
                         cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    auto result = readDocument(*response);
    if (!result) return std::unexpected(std::move(result.error()));
    return {};
}

// Fills one part from a byte range of an existing object. Both ends are included, as in HTTP
// ranges: the first 5 MiB are first = 0 and last = 5242879.
std::expected<UploadPartOutput, Error> Client::uploadPartCopy(std::string_view bucket, std::string_view key,
                                                              std::string_view uploadId, int partNumber,
                                                              std::string_view sourceKey, std::uint64_t first,
                                                              std::uint64_t last, CancelToken* cancel) {
    auto response = send({.method = "PUT",
                          .bucket = bucket,
                          .key = key,
                          .query = {{"partNumber", std::to_string(partNumber)}, {"uploadId", std::string(uploadId)}},
                          .headers = {{"x-amz-copy-source", copySource(bucket, sourceKey)},
                                      {"x-amz-copy-source-range", fmt::format("bytes={}-{}", first, last)}},
                          .errorMayComeWithSuccess = true},
                         cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    auto doc = readDocument(*response);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // A copied part's ETag comes in the XML body, unlike uploadPart, where it is a header.
    // child_value gives an empty string and not null for a missing element, so reading its first
    // character is valid.
    const char* etag = doc->document_element().child_value("ETag");
    if (!*etag) return UploadPartOutput{};
    return UploadPartOutput{std::string(etag)};
}

// Streams an object to `sink` from the byte offset `from`. It makes a single attempt, because the
// sink may already have taken bytes that a retry would deliver again; a caller that wants to
// resume calls again with a higher offset.
std::expected<ObjectBytes, Error> Client::getObject(std::string_view bucket, std::string_view key, std::uint64_t from,
                                                    std::string_view ifMatch,
                                                    const std::function<bool(long status, std::string_view bytes)>& sink,
                                                    CancelToken* cancel) {
    HeaderList headers;
    // Offset 0 sends no Range, so a full read is answered with 200 and a resumed one normally with
    // 206.
    if (from > 0) headers.emplace_back("Range", fmt::format("bytes={}-", from));
    // With the ETag of an earlier read the service answers 412 if the object has changed since,
    // which keeps a resumed read from joining two versions.
    if (!ifMatch.empty()) headers.emplace_back("If-Match", std::string(ifMatch));
    auto response = send(
        {.method = "GET", .bucket = bucket, .key = key, .headers = std::move(headers), .onBodyReceived = sink, .maxAttempts = 1},
        cancel);
    if (!response) return std::unexpected(std::move(response.error()));
    // The status is returned because a service may ignore Range and answer 200 with the whole
    // object, which the caller must not append at `from`.
    return ObjectBytes{response->status, response->header("ETag")};
}

}  // namespace skiff::s3
