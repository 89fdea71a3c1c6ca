#include "contract/utf8.hpp"

namespace skiff::contract {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when it is
// invalid; `invalidLength` then says how many bytes the invalid part spans
// (the longest prefix that could have begun a valid sequence, at least 1).
std::size_t validSequence(std::string_view s, std::size_t& invalidLength) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    invalidLength = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return 0;
        const unsigned char next = byte(i);
        const bool ok = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
        if (!ok) return 0;
        invalidLength = i + 1;
    }
    return length;
}

}  // namespace

std::string lossyUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t invalid = 0;
        const std::size_t valid = validSequence(bytes, invalid);
        if (valid) {
            out.append(bytes.substr(0, valid));
            bytes.remove_prefix(valid);
        } else {
            out.append("\xEF\xBF\xBD");
            bytes.remove_prefix(std::min(invalid, bytes.size()));
        }
    }
    return out;
}

bool isValidUtf8(std::string_view bytes) { return validUtf8Prefix(bytes) == bytes.size(); }

std::size_t validUtf8Prefix(std::string_view bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        std::size_t invalid = 0;
        const std::size_t valid = validSequence(bytes.substr(total), invalid);
        if (!valid) break;
        total += valid;
    }
    return total;
}

}  // namespace skiff::contract
