// The items a path named on `skiff upload`'s line stands for: the file
// itself, or each file of a folder, as the engine's get_file_details lists them.
#pragma once

#include <string>
#include <vector>

#include "cli/texts.hpp"

namespace skiff::cli {

struct UploadItem {
    std::string id;
    std::string path;  // in the engine's wire form
    std::string key;
};

// The absolute form of a path named on the command line, in the engine's wire
// form: the name's bytes kept as given (no round trip through Qt's text, which
// would turn bytes that are not UTF-8 into U+FFFD), "." and ".." resolved.
std::string absoluteWirePath(const std::string& given);

struct PathListing {
    std::vector<UploadItem> items;
    // One text for each entry left out of a folder, or for a folder with no
    // file: each counts as an item that failed.
    std::vector<std::string> problems;
};

// `answer` is get_file_details' answer for the path `given`.
PathListing readListing(const std::string& answer, const std::string& given, const Texts& texts);

}  // namespace skiff::cli
