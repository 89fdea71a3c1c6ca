// What an object key must be before any request names it. S3 takes keys of
// at most 1,024 UTF-8 bytes; a control character cannot travel in the XML of
// its answers and listings, and a line break would end a header line.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace skiff::s3 {

inline constexpr std::size_t kMaxKeyBytes = 1024;
inline constexpr std::string_view kKeyTooLong = "the object key is longer than 1,024 bytes";
inline constexpr std::string_view kKeyHasControlCharacter = "the object key holds a control character";
inline constexpr std::string_view kKeyEmpty = "the object key is empty";

// Refuses a key over kMaxKeyBytes, or holding U+0000 to U+001F, U+007F or
// U+0080 to U+009F, with one of the texts above.
std::expected<void, std::string> checkObjectKey(std::string_view key);

// As checkObjectKey, and refuses an empty key with kKeyEmpty: a key that
// names an object already stored.
std::expected<void, std::string> checkStoredKey(std::string_view key);

}  // namespace skiff::s3
