/*
 * Finds a key's media type by binary search in a table ordered by extension.
 */
#include "transfer/media_types.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace skiff::transfer {

namespace {

struct Entry {
    std::string_view extension;
    std::string_view mediaType;
};

constexpr Entry kTable[] = {
#include "transfer/media_types_table.inc"
};

// lower_bound relies on this order; an unsorted table would hide entries.
static_assert(std::ranges::is_sorted(kTable, {}, &Entry::extension));

}  // namespace

std::string_view mediaTypeForKey(std::string_view key) {
    const auto slash = key.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const auto dot = name.rfind('.');
    // "dir/.env" has no extension here, while "a.tar.gz" looks up "gz".
    if (dot == std::string_view::npos || dot == 0) return kDefaultMediaType;
    std::string extension(name.substr(dot + 1));
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    const auto* found = std::ranges::lower_bound(kTable, std::string_view(extension), {}, &Entry::extension);
    // lower_bound gives the first entry not less than the extension, which may be a different one,
    // hence the comparison.
    if (found == std::end(kTable) || found->extension != extension) return kDefaultMediaType;
    return found->mediaType;
}

}  // namespace skiff::transfer
