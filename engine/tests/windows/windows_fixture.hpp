// Helpers of the Windows tests: a temporary folder removed with everything in
// it, and paths as the engine's UTF-8 text (std::filesystem's narrow strings
// are in the ANSI code page on Windows, which cannot hold every name).
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace skiff::windowstest {

namespace fs = std::filesystem;

inline std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

inline fs::path pathOf(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

class TempFolder {
public:
    TempFolder() {
        std::random_device entropy;
        root_ = fs::temp_directory_path() / ("skiff-test-" + std::to_string(entropy()));
        fs::create_directories(root_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const fs::path& root() const { return root_; }
    fs::path at(std::string_view relative) const { return root_ / pathOf(relative); }

    fs::path file(std::string_view relative, std::string_view content = "") const {
        const fs::path full = at(relative);
        fs::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

private:
    fs::path root_;
};

}  // namespace skiff::windowstest
