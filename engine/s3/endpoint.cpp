/*
 * Splits an endpoint URL into parts and joins them with a bucket and an optional key into the host
 * and path of a request. parseEndpoint lets parseUrlParts, and through it libcurl, judge the
 * syntax, then normalises the result. requestTarget takes the whole expected value, so a bad
 * endpoint travels as a string and becomes a ConstructionFailure only when a request is formed.
 * Nothing is kept between calls.
 */
#include "s3/endpoint.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>

#include <curl/curl.h>
#include <fmt/format.h>

#include "s3/sigv4.hpp"

namespace skiff::s3 {

namespace {

// A part that is absent and one that is empty both come back as "". curl allocates the text, so it
// is copied and then released with curl_free.
std::string urlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

bool isIpLiteral(std::string_view host) {
    if (host.starts_with('[')) return true;
    unsigned char buffer[sizeof(in_addr)];
    return inet_pton(AF_INET, std::string(host).c_str(), buffer) == 1;
}

// A bucket name that can lead the host name: 3 to 63 lower-case letters,
// digits and hyphens, beginning and ending with a letter or digit. Names with
// dots stay in the path, where a wildcard certificate still matches the host.
bool isVirtualHostable(std::string_view bucket) {
    if (bucket.size() < 3 || bucket.size() > 63) return false;
    auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // front() and back() need a non-empty name, which the length check above ensures.
    if (!alnum(bucket.front()) || !alnum(bucket.back())) return false;
    return std::all_of(bucket.begin(), bucket.end(), [&](char c) { return alnum(c) || c == '-'; });
}

Error constructionFailure(std::string detail) { return makeError(ErrorKind::ConstructionFailure, std::move(detail)); }

}  // namespace

std::expected<Endpoint, std::string> parseUrlParts(std::string_view text) {
    CURLU* url = curl_url();
    CURLUcode rc = curl_url_set(url, CURLUPART_URL, std::string(text).c_str(), 0);
    Endpoint endpoint;
    if (rc == CURLUE_OK) {
        endpoint.scheme = urlPart(url, CURLUPART_SCHEME);
        endpoint.host = urlPart(url, CURLUPART_HOST);
        endpoint.port = urlPart(url, CURLUPART_PORT);
        endpoint.basePath = urlPart(url, CURLUPART_PATH);
        const bool extras = !urlPart(url, CURLUPART_USER).empty() || !urlPart(url, CURLUPART_QUERY).empty() ||
                            !urlPart(url, CURLUPART_FRAGMENT).empty();
        // Reusing rc sends the refusal through the same cleanup and error return as a parse
        // failure.
        if (extras) rc = CURLUE_MALFORMED_INPUT;
    }
    curl_url_cleanup(url);
    if (rc != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(rc)));
    return endpoint;
}

std::expected<Endpoint, std::string> parseEndpoint(std::string_view text) {
    auto parsed = parseUrlParts(text);
    if (!parsed) return std::unexpected(fmt::format("endpoint {} is not a URL: {}", text, parsed.error()));
    Endpoint endpoint = std::move(*parsed);
    if (endpoint.scheme != "http" && endpoint.scheme != "https")
        return std::unexpected(fmt::format("endpoint {} is neither http nor https", text));
    if (endpoint.host.empty()) return std::unexpected(fmt::format("endpoint {} has no host", text));
    while (endpoint.basePath.ends_with('/')) endpoint.basePath.pop_back();
    if ((endpoint.scheme == "http" && endpoint.port == "80") || (endpoint.scheme == "https" && endpoint.port == "443"))
        endpoint.port.clear();
    return endpoint;
}

std::expected<Target, Error> requestTarget(const std::expected<Endpoint, std::string>& endpoint,
                                           std::string_view bucket, std::optional<std::string_view> key,
                                           Addressing addressing) {
    if (!endpoint) return std::unexpected(constructionFailure(endpoint.error()));
    if (bucket.empty()) return std::unexpected(constructionFailure("the bucket name is empty"));
    // No key means the bucket itself is addressed. An empty key would only add a "/" and no longer
    // name an object.
    if (key && key->empty()) return std::unexpected(constructionFailure("the object key is empty"));

    // An IP address or "localhost" cannot take the bucket as a leading label, so those hosts get
    // the bucket in the path even under Automatic.
    const bool virtualHost = addressing == Addressing::Automatic && !isIpLiteral(endpoint->host) &&
                             endpoint->host != "localhost" && isVirtualHostable(bucket);
    std::string host = virtualHost ? fmt::format("{}.{}", bucket, endpoint->host) : endpoint->host;
    if (!endpoint->port.empty()) host += ':' + endpoint->port;
    std::string path = endpoint->basePath;
    if (!virtualHost) path += '/' + sigv4::uriEncode(bucket, false);
    if (key) path += '/' + sigv4::uriEncode(*key, true);
    // Reached with a virtual host, no base path and no key; an HTTP request line needs at least
    // "/".
    if (path.empty()) path.push_back('/');
    return Target{std::move(host), std::move(path)};
}

}  // namespace skiff::s3
