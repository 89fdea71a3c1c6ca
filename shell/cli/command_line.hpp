// What the command line asks for. Skiff opens its window unless the first
// argument is one of its own words, so that Qt's and the web view's options
// keep reaching them as before.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace skiff::cli {

struct CommandLine {
    enum class Mode { Window, Version, Help, Upload, Capture, Misuse };
    Mode mode = Mode::Window;
    std::string bucket;              // upload, capture: the bucket named by --bucket; empty = the default one
    bool notify = false;             // upload, capture: --notify, for launchers without a terminal
    std::string format;              // upload: --format, the link format of this call; empty = Settings'
    std::vector<std::string> paths;  // upload: files and folders, as given
    std::optional<std::array<int, 4>> region;  // capture --region X,Y,W,H
    std::optional<int> screen;                 // capture --screen N, from 1
    std::string problem;             // misuse: what is wrong, for the message
};

CommandLine parseCommandLine(const std::vector<std::string>& args);  // without the program's name

// The files a start of the window was given to open (`skiff FILE…`, a file
// manager's "Open with"): the arguments left once Qt took its own options
// out, without the web view's, which all start with "-"; everything after "--".
std::vector<std::string> filesToOpen(const std::vector<std::string>& args);  // without the program's name

}  // namespace skiff::cli
