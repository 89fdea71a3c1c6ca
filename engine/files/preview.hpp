// A look into a small local file before it is uploaded: the first lines of a
// text file, or a data URL of an image.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace skiff::files {

inline constexpr std::uint64_t PREVIEW_MAX_BYTES = 10 * 1024 * 1024;
inline constexpr std::size_t PREVIEW_MAX_LINES = 100;

std::expected<std::string, std::string> previewFile(const std::string& path);

}  // namespace skiff::files
