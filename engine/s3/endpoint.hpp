// Where S3 requests go: the endpoint a client talks to, and the host and path
// of a request for a bucket or an object on it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "s3/error.hpp"

namespace skiff::s3 {

// The host keeps IPv6 brackets; port and base path may be empty.
struct Endpoint {
    std::string scheme;  // "http" or "https"
    std::string host;
    std::string port;
    std::string basePath;  // without a trailing "/"
};

// The parts of an absolute URL as written (port and path as given); a URL with
// a user, a query or a fragment is refused. Fails with curl's reason.
std::expected<Endpoint, std::string> parseUrlParts(std::string_view url);

// Reads an endpoint URL such as "https://acct.r2.cloudflarestorage.com".
std::expected<Endpoint, std::string> parseEndpoint(std::string_view url);

enum class Addressing {
    Automatic,  // the bucket in the host name where the host and the bucket name allow it
    PathStyle,  // the bucket always as the first path segment
};

struct Target {
    std::string host;  // with ":port" when the endpoint has one
    std::string path;  // encoded, as it goes on the wire
};

// The host and path for the bucket and, when given, an object key. An endpoint
// that could not be formed, an empty bucket name or an empty key fail to construct.
std::expected<Target, Error> requestTarget(const std::expected<Endpoint, std::string>& endpoint,
                                           std::string_view bucket, std::optional<std::string_view> key,
                                           Addressing addressing);

}  // namespace skiff::s3
