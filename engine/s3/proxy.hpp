// The proxy decision. The system's proxy values are read afresh for every
// bucket client; only an enabled proxy given as one IPv4 or bracketed IPv6
// socket address is used, and every other setting means a direct connection,
// never an error. A proxy typed in Settings must be http://host:port.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace skiff::s3 {

// Looks up an environment variable; none when it is not set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;
Environment processEnvironment();

// The current user's Internet settings, as the Windows registry holds them.
struct SystemProxySettings {
    std::optional<std::uint32_t> proxyEnable;  // none when missing or not a 32-bit number
    std::optional<std::string> proxyServer;    // none when missing or not text
    std::string proxyOverride;                 // the bypass list: read, but never applied
};

// Reads the settings; none when they cannot be read at all. On Windows from
// the registry; elsewhere from https_proxy (or HTTPS_PROXY, all_proxy,
// ALL_PROXY) and no_proxy, through proxyFromEnvironment().
std::optional<SystemProxySettings> readSystemProxy(const Environment& env);

SystemProxySettings proxyFromEnvironment(const Environment& env);

// "http://host:port" of the proxy every request goes through, or none for a
// direct connection.
std::optional<std::string> decideProxy(const std::optional<SystemProxySettings>& settings);

// A proxy typed in Settings in the form curl is given it: "http://host:port",
// the host a name, an IPv4 address or an IPv6 address in brackets; anything
// else (another scheme, no port, a path, a user) is refused with the reason.
std::expected<std::string, std::string> manualProxy(std::string_view url);

}  // namespace skiff::s3
