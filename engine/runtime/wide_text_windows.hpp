// UTF-8, the engine's text, to and from the UTF-16 of Windows' wide-character
// functions. Only Windows files include this.
#pragma once

#include <string>
#include <string_view>

namespace skiff::runtime {

std::wstring wideText(std::string_view utf8);
// Unpaired surrogates, which Windows names may hold, become U+FFFD.
std::string utf8Text(std::wstring_view wide);

}  // namespace skiff::runtime
