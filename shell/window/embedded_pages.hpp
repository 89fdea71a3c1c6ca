// The page files built into the executable, Brotli-compressed at build time.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace skiff::shell {

struct EmbeddedPage {
    std::string_view path;       // relative to the page root, "/" separated
    std::string_view mediaType;
    std::span<const unsigned char> brotli;
    std::size_t size;             // decompressed size
};

std::span<const EmbeddedPage> embeddedPages();

}  // namespace skiff::shell
