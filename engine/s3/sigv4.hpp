// AWS Signature Version 4 for S3 requests: in the Authorization header for the
// requests Skiff sends, or as the signature of a query-signed (presigned) link.
// Sent payloads are always hashed (no streaming payloads), and the canonical
// URI is the path exactly as sent: S3 does not normalise paths, so repeated and
// leading slashes and dot segments are signed as they are.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skiff::s3 {

struct Credentials {
    std::string accessKeyId;
    std::string secretAccessKey;
};

using QueryParams = std::vector<std::pair<std::string, std::string>>;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

namespace sigv4 {

// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ (and / when keepSlash).
std::string uriEncode(std::string_view text, bool keepSlash);

// Lower-case hex SHA-256 of the data.
std::string sha256Hex(std::string_view data);

// Names and values encoded, pairs sorted, joined with & (also the query as sent).
std::string canonicalQuery(const QueryParams& query);

// "YYYYMMDDTHHMMSSZ" in UTC.
std::string amzDate(std::chrono::system_clock::time_point time);

struct Request {
    std::string_view method;
    std::string_view path;         // already encoded, as it goes on the wire
    std::string_view query;        // canonicalQuery() of the parameters
    const HeaderList* headers;     // every header to sign, host included
    std::string_view payloadHash;  // sha256Hex of the body, or UNSIGNED-PAYLOAD for a link
    std::string_view amzDate;
    std::string_view region;
    std::string_view service;
};

std::string canonicalRequest(const Request& request);

// "YYYYMMDD/region/service/aws4_request", the date taken from amzDate.
std::string credentialScope(std::string_view amzDate, std::string_view region, std::string_view service);

// The lower-case hex signature of the request.
std::string signature(const Request& request, const Credentials& credentials);

// The value of the Authorization header.
std::string authorization(const Request& request, const Credentials& credentials);

}  // namespace sigv4
}  // namespace skiff::s3
