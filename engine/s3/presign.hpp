// Presigned GET links: an object's address with a Signature Version 4
// signature in the query, so that whoever holds the link can download the
// object until it expires, without keys and without a public bucket URL.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "s3/endpoint.hpp"
#include "s3/error.hpp"
#include "s3/sigv4.hpp"

namespace skiff::s3 {

// The longest validity Signature Version 4 allows for a query-signed link: seven days.
inline constexpr std::chrono::seconds kMaxPresignExpiry{604800};

struct PresignRequest {
    std::expected<Endpoint, std::string> endpoint;
    Credentials credentials;
    std::string_view bucket;
    std::string_view key;
    std::chrono::seconds expiresIn;
    std::chrono::system_clock::time_point signedAt;  // the link is valid from here for expiresIn
    std::string_view region = "auto";
    // R2's links keep the bucket as the first path segment, whatever its name.
    Addressing addressing = Addressing::PathStyle;
};

// The link, with the payload unsigned and only the host header signed. Fails to
// construct for an endpoint that could not be formed, an empty bucket name or
// key, and an expiry outside 1 second to kMaxPresignExpiry.
std::expected<std::string, Error> presignGetObject(const PresignRequest& request);

}  // namespace skiff::s3
