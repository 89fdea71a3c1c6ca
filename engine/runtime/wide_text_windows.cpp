/*
 * Converts between UTF-8 and UTF-16 with two system calls each way: the first gets no buffer and
 * returns the length needed, and the second fills a string of that length.
 */
#include "runtime/wide_text_windows.hpp"

#include <windows.h>

namespace skiff::runtime {

std::wstring wideText(std::string_view utf8) {
    // The system converter treats a length of zero as an error, so empty text returns before it.
    if (utf8.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string utf8Text(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace skiff::runtime
