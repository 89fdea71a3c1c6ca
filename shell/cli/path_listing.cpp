#include "cli/path_listing.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "cli/bucket_args.hpp"
#include "cli/engine_texts.hpp"
#include "contract/utf8.hpp"
#include "contract/wire.hpp"
#include "contract/wire_path.hpp"

namespace skiff::cli {

using Json = contract::Json;

std::string absoluteWirePath(const std::string& given) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::absolute(fs::path(std::u8string(given.begin(), given.end())), error);
    if (error) path = fs::path(std::u8string(given.begin(), given.end()));
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // no trailing separator
    const std::u8string bytes = path.u8string();
    return contract::pathToWire(std::string(bytes.begin(), bytes.end()));
}

PathListing readListing(const std::string& answer, const std::string& given, const Texts& texts) {
    PathListing out;
    const Json listing = Json::parse(answer, nullptr, false);
    const Json entries = listing.is_object() ? listing.value("files", Json::array()) : Json::array();
    const Json skipped = listing.is_object() ? listing.value("skipped", Json::array()) : Json::array();
    for (const Json& entry : skipped.is_array() ? skipped : Json::array()) {
        const std::string where = contract::lossyUtf8(contract::pathFromWire(textField(entry, "path")));
        out.problems.push_back(
            fmt::format(fmt::runtime(texts.skipped), where, engineText(texts.language, textField(entry, "error"))));
    }
    std::size_t files = 0;
    for (const Json& entry : entries.is_array() ? entries : Json::array()) {
        if (entry.value("isDir", false)) continue;
        std::string key = textField(entry, "relativePath");
        if (key.starts_with('/')) key.erase(0, 1);
        out.items.push_back({textField(entry, "id"), textField(entry, "path"), std::move(key)});
        ++files;
    }
    if (files == 0 && skipped.empty()) out.problems.push_back(fmt::format(fmt::runtime(texts.emptyFolder), given));
    return out;
}

}  // namespace skiff::cli
