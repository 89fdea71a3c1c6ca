// The engine's fixed texts in the language of the command line, from the
// table the pages show them by (ui/texts/engine.json, built in): a text found
// there is written in the chosen language, and what follows a text that ends
// with a colon (the system's description) is kept; any other text as it is.
#pragma once

#include <string>
#include <string_view>

namespace skiff::cli {

// `language` is "en" or "zh".
std::string engineText(std::string_view language, std::string_view message);

}  // namespace skiff::cli
