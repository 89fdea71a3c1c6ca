/*
 * Builds the engine's JSON arguments from a saved bucket record and the settings. Fields are read
 * through textField, so a missing one becomes empty text rather than an error. The provider
 * decides whether an endpoint is added and how its host is formed; the proxy is added last, if the
 * caller asks for it.
 */
#include "cli/bucket_args.hpp"

#include <regex>
#include <string>

namespace skiff::cli {
namespace {

using Json = contract::Json;

constexpr char kDefaultRegion[] = "us-east-1";

std::string trimmed(std::string value) {
    const auto first = value.find_first_not_of(" \t\r\n");
    // Text of nothing but white space has no first character to keep and comes back empty.
    if (first == std::string::npos) return {};
    return value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
}

bool isRegion(const std::string& region) {
    // Groups of lower-case letters and digits joined by single hyphens: "eu-west-1" passes, while
    // "EU", "eu--west" and empty text do not. The region becomes part of a host name, so a dot or
    // a slash must not get in.
    static const std::regex kRegion("^[a-z0-9]+(-[a-z0-9]+)*$");
    return std::regex_match(region, kRegion);
}

}  // namespace

std::string textField(const Json& record, const char* field) {
    const auto it = record.find(field);
    // The type is checked first because get would throw on a number or null.
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json bucketArgs(const Json& bucket, const Json& settings, bool withProxy) {
    Json args{{"accountId", textField(bucket, "accountId")},
              {"accessKey", textField(bucket, "accessKey")},
              {"secretKey", textField(bucket, "secretKey")},
              {"bucketName", textField(bucket, "bucketName")}};
    const std::string provider = textField(bucket, "provider");
    std::string region = trimmed(textField(bucket, "region"));
    // For a provider other than these two, no endpoint is set.
    if (provider == "aws") {
        // Virtual-hosted on the regional host; no usable region forms no host, and the engine refuses.
        args["endpoint"] = {{"url", isRegion(region) ? "https://s3." + region + ".amazonaws.com" : ""},
                            {"region", region},
                            {"pathStyle", false}};
    } else if (provider == "other") {
        // Filled in only when blank; the text is not checked with isRegion here, since it forms no
        // host name.
        if (region.empty()) region = kDefaultRegion;
        const auto pathStyle = bucket.find("pathStyle");
        args["endpoint"] = {{"url", textField(bucket, "endpointUrl")},
                            {"region", region},
                            {"pathStyle", pathStyle != bucket.end() && *pathStyle == true}};
    }
    if (withProxy) {
        const std::string mode = textField(settings, "proxyMode");
        const std::string url = textField(settings, "proxyUrl");
        // Any other mode, or manual without a URL, leaves the proxy key out altogether, which is
        // not the same as the explicit "none".
        if (mode == "none") args["proxy"] = {{"mode", "none"}};
        else if (mode == "manual" && !url.empty()) args["proxy"] = {{"mode", "manual"}, {"url", url}};
    }
    return args;
}

}  // namespace skiff::cli
