/*
 * Parses stored JSON records, reads whole numbers out of them and prints warnings, reporting bad
 * input through return values.
 */
#include "store/record.hpp"

#include <cstdio>

namespace skiff::store {

std::expected<Json, std::string> parseRecord(const std::string& text) {
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    // Valid JSON that is not an object, such as [1], counts as damaged too.
    if (value.is_discarded() || !value.is_object()) return std::unexpected(std::string("a stored record is damaged"));
    return value;
}

std::optional<std::int64_t> integerMember(const Json& object, const char* name) {
    if (!object.is_object() || !object.contains(name)) return std::nullopt;
    const Json& v = object[name];
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The cast drops the fraction, so 2.0 survives the round trip and 2.5 comes back as 2 and
        // is refused.
        if (d == static_cast<double>(static_cast<std::int64_t>(d))) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

void warn(const std::string& text) {
    std::fprintf(stderr, "skiff: store: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace skiff::store
