/*
 * Turns proxy settings, from the environment or from typed text, into the one URL form that curl
 * is given. The two routes fail differently: system values go through proxyFromEnvironment() and
 * decideProxy(), where an unusable value becomes none, while manualProxy() hands back a reason.
 * Environment values are first put into the same structure as registry values, so a single
 * decision judges both.
 */
#include "s3/proxy.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <cstdlib>

#include <curl/curl.h>
#include <fmt/format.h>

#include "s3/endpoint.hpp"

namespace skiff::s3 {

namespace {

struct SocketAddress {
    std::string host;  // without brackets
    std::uint16_t port = 0;
};

// Takes decimal digits only, so a sign, a space or an empty text gives none. "080" gives 80, and
// "0" gives 0, which decideProxy() turns away later.
std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit: value is at most 65535 before the next one, so it peaks at
        // 655359 and cannot wrap on a long run of digits.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// "1.2.3.4:80" or "[::1]:80"; host names, bare addresses and lists are not socket addresses.
std::optional<SocketAddress> parseSocketAddress(std::string_view text) {
    std::string host;
    std::string_view port;
    int family = AF_INET;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        // For "[::1]" the second substr() starts at the very end and is empty, so a missing port
        // is refused here without reading past the text.
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") return std::nullopt;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        family = AF_INET6;
    } else {
        const auto colon = text.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Sized for the larger family. The binary address is thrown away; only whether it parses
    // counts.
    unsigned char address[sizeof(in6_addr)];
    if (inet_pton(family, host.c_str(), address) != 1) return std::nullopt;
    auto number = parsePort(port);
    if (!number) return std::nullopt;
    return SocketAddress{std::move(host), *number};
}

bool parsesAsUrl(const std::string& text) {
    CURLU* url = curl_url();
    const bool ok = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    curl_url_cleanup(url);
    return ok;
}

}  // namespace

Environment processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        // Copied at once, since a later change to the environment may invalidate the pointer from
        // getenv.
        return std::string(value);
    };
}

SystemProxySettings proxyFromEnvironment(const Environment& env) {
    SystemProxySettings settings;
    settings.proxyEnable = 0;
    // The first variable with a non-empty value wins, in this order; an empty one counts as unset
    // and the search goes on.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        auto value = env(name);
        if (!value || value->empty()) continue;
        std::string_view server = *value;
        if (server.starts_with("http://")) server.remove_prefix(7);
        if (server.ends_with('/')) server.remove_suffix(1);
        settings.proxyEnable = 1;
        settings.proxyServer = std::string(server);
        break;
    }
    settings.proxyOverride = env("no_proxy").value_or("");
    return settings;
}

std::optional<std::string> decideProxy(const std::optional<SystemProxySettings>& settings) {
    if (!settings || !settings->proxyEnable || !settings->proxyServer) return std::nullopt;
    auto address = parseSocketAddress(*settings->proxyServer);
    if (!address || *settings->proxyEnable != 1 || address->host.empty() || address->port == 0) return std::nullopt;
    // Parsing dropped the brackets, and only an IPv6 host can hold a colon, so this tells when to
    // put them back.
    const bool ipv6 = address->host.find(':') != std::string::npos;
    std::string url = "http://" + (ipv6 ? "[" + address->host + "]" : address->host) + ":" + std::to_string(address->port);
    if (!parsesAsUrl(url)) return std::nullopt;
    return url;
}

std::expected<std::string, std::string> manualProxy(std::string_view text) {
    const auto refused = [&](std::string_view why) {
        return std::unexpected(fmt::format("the proxy \"{}\" is not http://host:port: {}", text, why));
    };
    auto url = parseUrlParts(text);
    if (!url) return refused(url.error());
    // Without a scheme curl would guess one; the form asks for it written out.
    if (url->scheme != "http" || !text.starts_with("http://")) return refused("the scheme must be http");
    if (url->host.empty()) return refused("no host");
    if (url->port.empty() || url->port == "0") return refused("no port");
    if (!url->basePath.empty() && url->basePath != "/") return refused("only a host and a port may follow the scheme");
    // Rebuilt from the parts, so a lone trailing slash is accepted but not passed on.
    return "http://" + url->host + ":" + url->port;
}

#ifndef _WIN32
std::optional<SystemProxySettings> readSystemProxy(const Environment& env) { return proxyFromEnvironment(env); }
#endif

}  // namespace skiff::s3
