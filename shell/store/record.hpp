// What the store's tables keep and answer: JSON records, as the pages hand
// them over, and the outcome of an operation (a value, or an error text).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace skiff::store {

using Json = nlohmann::ordered_json;
using Outcome = std::expected<Json, std::string>;

// A record as stored: a JSON object, or an error when its text is damaged.
std::expected<Json, std::string> parseRecord(const std::string& text);

// The member `name` when it is a whole number (2.0 counts), else nothing.
std::optional<std::int64_t> integerMember(const Json& object, const char* name);

// A note on standard error about something the store passed over.
void warn(const std::string& text);

}  // namespace skiff::store
