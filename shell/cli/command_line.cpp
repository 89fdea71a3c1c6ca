/*
 * Parses arguments into a CommandLine without printing or exiting: any mistake becomes the Misuse
 * mode with its text in `problem`. The first argument alone picks the mode, and upload and capture
 * then read the rest with their own loops. filesToOpen is separate and serves starts of the
 * window.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace skiff::cli {
namespace {

constexpr std::array kLinkFormats{"url", "markdown", "html", "bbcode", "custom"};

CommandLine misuse(std::string problem) {
    return {.mode = CommandLine::Mode::Misuse, .problem = std::move(problem)};
}

// A whole number of at most nine digits, with a leading "-" when `negative` may be.
std::optional<int> numberOf(const std::string& text, bool negative) {
    // Counts the sign, not the digits: 1 when a "-" is allowed and present. A lone "-" or an empty
    // text is then refused, and nine digits, at most 999999999, always fit an int.
    const std::size_t digits = text.starts_with('-') && negative ? 1 : 0;
    if (text.size() == digits || text.size() - digits > 9) return std::nullopt;
    for (std::size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    return std::stoi(text);
}

std::optional<std::array<int, 4>> regionOf(const std::string& text) {
    std::array<int, 4> numbers{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The fourth number takes all that is left, so a fifth one is refused: in "1,2,3,4,5" the
        // last piece is "4,5", which is not a number.
        const std::size_t comma = i < 3 ? text.find(',', at) : text.size();
        if (comma == std::string::npos) return std::nullopt;
        // Only X and Y may be negative, as a screen can lie left of or above the desktop's origin.
        const std::optional<int> number = numberOf(text.substr(at, comma - at), i < 2);
        if (!number) return std::nullopt;
        numbers[i] = *number;
        // In "0,0,800,600" the pieces start at 0, 2, 4 and 8.
        at = comma + 1;
    }
    if (numbers[2] < 1 || numbers[3] < 1) return std::nullopt;
    return numbers;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; empty when it has none.
std::optional<std::string> optionValue(const std::vector<std::string>& args, std::size_t& i, std::string_view name) {
    const std::string& arg = args[i];
    // Moves the caller's index on to the value, so its loop does not read that again as an option.
    // Without a match the index stays put, which lets the caller try one name after another.
    if (arg == name) return i + 1 < args.size() ? std::optional(args[++i]) : std::optional<std::string>("");
    // The "=" must follow the name directly, so "--regions=1" is not taken for --region.
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') return arg.substr(name.size() + 1);
    return std::nullopt;
}

CommandLine parseCapture(const std::vector<std::string>& args) {
    CommandLine line{.mode = CommandLine::Mode::Capture};
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--notify") {
            line.notify = true;
        } else if (const auto bucket = optionValue(args, i, "--bucket")) {
            if (bucket->empty()) return misuse("--bucket needs a bucket name");
            line.bucket = *bucket;
        } else if (const auto region = optionValue(args, i, "--region")) {
            line.region = regionOf(*region);
            if (!line.region) return misuse("--region needs X,Y,WIDTH,HEIGHT, such as 0,0,800,600");
        } else if (const auto screen = optionValue(args, i, "--screen")) {
            line.screen = numberOf(*screen, false);
            if (!line.screen || *line.screen < 1) return misuse("--screen needs a screen number, 1 for the first");
        } else {
            return misuse("unknown option " + args[i]);
        }
    }
    // Checked after the loop so that the order of the two options does not matter.
    if (line.region && line.screen) return misuse("give --region or --screen, not both");
    return line;
}

CommandLine parseUpload(const std::vector<std::string>& args) {
    CommandLine line{.mode = CommandLine::Mode::Upload};
    // Turns false at the first "--"; from then on every argument is a path, even "--bucket" or
    // another "--".
    bool options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--bucket") {
            if (i + 1 == args.size() || args[i + 1].empty()) return misuse("--bucket needs a bucket name");
            line.bucket = args[++i];
        } else if (options && arg.starts_with("--bucket=")) {
            // Both "--bucket=" and "--format=" are 9 characters long, hence the 9 here and below.
            line.bucket = arg.substr(9);
            if (line.bucket.empty()) return misuse("--bucket needs a bucket name");
        } else if (options && (arg == "--format" || arg.starts_with("--format="))) {
            if (arg == "--format" && i + 1 < args.size()) line.format = args[++i];
            else if (arg != "--format") line.format = arg.substr(9);
            // An empty value, as in "--format=", is not in the list and is refused here too.
            if (std::ranges::find(kLinkFormats, line.format) == kLinkFormats.end())
                return misuse("--format needs one of url, markdown, html, bbcode, custom");
        } else if (options && arg == "--notify") {
            // A lone "-" is not an option by the next test and ends up among the paths.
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
    if (first == "capture") return parseCapture(args);
    // An unknown first word is no misuse: the default mode opens the window, so "photo.png" or an
    // option of Qt gets there.
    return {};
}

std::vector<std::string> filesToOpen(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool options = true;
    for (const std::string& arg : args) {
        // Only the first "--" is dropped: "-x a.png -- -b.png" gives "a.png" and "-b.png". Before
        // it a lone "-" is left out, unlike in parseUpload.
        if (options && arg == "--") options = false;
        else if (!options || !arg.starts_with('-')) files.push_back(arg);
    }
    return files;
}

}  // namespace skiff::cli
