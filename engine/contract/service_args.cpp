/*
 * Decodes the endpoint and proxy objects nested in a command's JSON arguments and stops at the
 * first problem, returned as text naming the argument and the command. Both readers fetch their
 * values through member, which keeps three outcomes apart: an error for a wrong type, a null
 * pointer for absent or null, otherwise a pointer into the caller's Json. Endpoint is read before
 * proxy, so when both are malformed only the endpoint error is reported.
 */
#include "contract/service_args.hpp"

#include <fmt/format.h>

namespace skiff::contract {

namespace {

// The member of an argument object: absent and null both give none.
Decoded<const Json*> member(const Json& object, std::string_view key, std::string_view what,
                            bool (Json::*is)() const noexcept, std::string_view arg, std::string_view command) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    if (!((*it).*is)())
        return std::unexpected(
            argumentError(arg, command, fmt::format("\"{}\" must be {}, found {}", key, what, it->type_name())));
    // Points into the argument object rather than copying, so it is usable only while that Json
    // lives unmodified.
    return &*it;
}

Decoded<std::optional<ServiceEndpoint>> readEndpoint(const Json& args, std::string_view command) {
    auto object = member(args, "endpoint", "an object", &Json::is_object, "endpoint", command);
    if (!object) return std::unexpected(object.error());
    // Two tests in a row: the Decoded itself is false on an error, while the pointer it holds is
    // null when the key was not given.
    if (!*object) return std::optional<ServiceEndpoint>{};
    const Json& endpoint = **object;
    ServiceEndpoint out;
    auto url = member(endpoint, "url", "a string", &Json::is_string, "endpoint", command);
    if (!url) return std::unexpected(url.error());
    if (!*url) return std::unexpected(argumentError("endpoint", command, "missing required key \"url\""));
    out.url = (*url)->get<std::string>();
    auto region = member(endpoint, "region", "a string", &Json::is_string, "endpoint", command);
    if (!region) return std::unexpected(region.error());
    // An empty region counts as not given and keeps the "us-east-1" default of ServiceEndpoint.
    if (*region && !(*region)->get_ref<const std::string&>().empty()) out.region = (*region)->get<std::string>();
    auto pathStyle = member(endpoint, "pathStyle", "a boolean", &Json::is_boolean, "endpoint", command);
    if (!pathStyle) return std::unexpected(pathStyle.error());
    if (*pathStyle) out.pathStyle = (*pathStyle)->get<bool>();
    return std::optional<ServiceEndpoint>{std::move(out)};
}

Decoded<ProxyChoice> readProxy(const Json& args, std::string_view command) {
    auto object = member(args, "proxy", "an object", &Json::is_object, "proxy", command);
    if (!object) return std::unexpected(object.error());
    if (!*object) return ProxyChoice{};
    auto mode = member(**object, "mode", "a string", &Json::is_string, "proxy", command);
    if (!mode) return std::unexpected(mode.error());
    const std::string name = *mode ? (*mode)->get<std::string>() : "system";
    if (name == "system") return ProxyChoice{};
    if (name == "none") return ProxyChoice{ProxyMode::None, {}};
    if (name != "manual")
        return std::unexpected(argumentError(
            "proxy", command, fmt::format(R"("mode" must be "system", "none" or "manual", found "{}")", name)));
    // Reached for "manual" alone: with the other modes a url of the wrong type raises no error.
    auto url = member(**object, "url", "a string", &Json::is_string, "proxy", command);
    if (!url) return std::unexpected(url.error());
    if (!*url) return std::unexpected(argumentError("proxy", command, "missing required key \"url\""));
    return ProxyChoice{ProxyMode::Manual, (*url)->get<std::string>()};
}

}  // namespace

std::string argumentError(std::string_view arg, std::string_view command, std::string_view problem) {
    return fmt::format("invalid argument \"{}\" of command \"{}\": {}", arg, command, problem);
}

std::expected<void, std::string> readServiceArgs(const Json& args, std::string_view command, BucketArgs& out) {
    auto endpoint = readEndpoint(args, command);
    if (!endpoint) return std::unexpected(endpoint.error());
    auto proxy = readProxy(args, command);
    if (!proxy) return std::unexpected(proxy.error());
    // Assigned only once both have decoded, so a failed call leaves out as it was.
    out.endpoint = std::move(*endpoint);
    out.proxy = std::move(*proxy);
    return {};
}

}  // namespace skiff::contract
