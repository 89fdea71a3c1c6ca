/*
 * Scans a key byte by byte, without decoding it, and returns at the first rule it breaks; the
 * stricter check adds only the empty case and leaves the rest to the general one.
 */
#include "s3/object_key.hpp"

namespace skiff::s3 {

std::expected<void, std::string> checkObjectKey(std::string_view key) {
    if (key.size() > kMaxKeyBytes) return std::unexpected(std::string(kKeyTooLong));
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        // In UTF-8, U+0080 to U+009F are 0xC2 followed by 0x80 to 0x9F.
        const bool c1 = byte == 0xC2 && i + 1 < key.size() && static_cast<unsigned char>(key[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) return std::unexpected(std::string(kKeyHasControlCharacter));
    }
    // An empty key also ends here, since the loop has nothing to scan.
    return {};
}

std::expected<void, std::string> checkStoredKey(std::string_view key) {
    if (key.empty()) return std::unexpected(std::string(kKeyEmpty));
    return checkObjectKey(key);
}

}  // namespace skiff::s3
