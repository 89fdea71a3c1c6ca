/*
 * Judges from the text alone whether a path stays below a chosen folder, then asks the file system
 * whether a name is taken and makes missing folders. liesInside has to be asked before
 * makeFoldersFor, which does no check of its own.
 */
#include "files/download_place.hpp"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "files/file_system.hpp"

namespace skiff::files {

namespace {

bool isSeparator(char c) { return kPathSeparators.find(c) != std::string_view::npos; }

bool plainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
#ifdef _WIN32
    // "C:x" names a drive's folder, "x:y" a stream of a file.
    if (name.find(':') != std::string_view::npos) return false;
#endif
    return true;
}

// Going through u8string makes the library read the bytes as UTF-8; a plain std::string would be
// taken in the platform's narrow encoding.
std::filesystem::path systemPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

bool liesInside(const std::string& path, const std::string& folder) {
    std::string_view base = folder;
    while (base.size() > 1 && isSeparator(base.back())) base.remove_suffix(1);
    // The folder itself is refused too, since a path no longer than the base names nothing below
    // it.
    if (base.empty() || path.size() <= base.size() || path.compare(0, base.size(), base) != 0) return false;
    std::string_view rest = std::string_view(path).substr(base.size());
    // "/home/me" must not take "/home/meadow/x"; a folder given as "/" ends in its separator.
    if (!isSeparator(base.back())) {
        if (!isSeparator(rest.front())) return false;
        rest.remove_prefix(1);
    }
    for (;;) {
        const auto end = std::find_if(rest.begin(), rest.end(), isSeparator);
        // With the folder "/d/", the path "/d/a/../b" passes "a" and fails at ".."; "/d/a//b" and
        // "/d/a/" fail on an empty name.
        if (!plainName(std::string_view(rest.begin(), end))) return false;
        if (end == rest.end()) return true;
        rest = std::string_view(end + 1, rest.end());
    }
}

bool nameTaken(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(systemPath(path), error);
    return !error && std::filesystem::exists(status);
}

std::expected<void, std::string> makeFoldersFor(const std::string& path, const std::string& folder) {
    (void)folder;  // liesInside has been asked: every folder made is below it
    std::error_code error;
    // Folders that exist already are no error.
    std::filesystem::create_directories(systemPath(path).parent_path(), error);
    if (error) return std::unexpected(error.message());
    return {};
}

}  // namespace skiff::files
