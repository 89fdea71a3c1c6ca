#include "cli/command_line.hpp"

#include <algorithm>
#include <array>

namespace skiff::cli {
namespace {

constexpr std::array kLinkFormats{"url", "markdown", "html", "bbcode", "custom"};

CommandLine misuse(std::string problem) {
    return {.mode = CommandLine::Mode::Misuse, .problem = std::move(problem)};
}

CommandLine parseUpload(const std::vector<std::string>& args) {
    CommandLine line{.mode = CommandLine::Mode::Upload};
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--bucket") {
            if (i + 1 == args.size() || args[i + 1].empty()) return misuse("--bucket needs a bucket name");
            line.bucket = args[++i];
        } else if (options && arg.starts_with("--bucket=")) {
            line.bucket = arg.substr(9);
            if (line.bucket.empty()) return misuse("--bucket needs a bucket name");
        } else if (options && (arg == "--format" || arg.starts_with("--format="))) {
            if (arg == "--format" && i + 1 < args.size()) line.format = args[++i];
            else if (arg != "--format") line.format = arg.substr(9);
            if (std::ranges::find(kLinkFormats, line.format) == kLinkFormats.end())
                return misuse("--format needs one of url, markdown, html, bbcode, custom");
        } else if (options && arg == "--notify") {
            line.notify = true;
        } else if (options && arg.size() > 1 && arg.starts_with('-')) {
            return misuse("unknown option " + arg);
        } else {
            line.paths.push_back(arg);
        }
    }
    if (line.paths.empty()) return misuse("name at least one file or folder to upload");
    return line;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    const std::string& first = args.front();
    if (first == "--version" || first == "-V") return {.mode = CommandLine::Mode::Version};
    if (first == "--help" || first == "-h" || first == "help") return {.mode = CommandLine::Mode::Help};
    if (first == "upload") return parseUpload(args);
    return {};
}

std::vector<std::string> filesToOpen(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && arg == "--") options = false;
        else if (!options || !arg.starts_with('-')) files.push_back(arg);
    }
    return files;
}

}  // namespace skiff::cli
