/*
 * Turns path bytes into text JSON can carry, and back. pathToWire returns valid UTF-8 unchanged
 * and otherwise puts a NUL in front and escapes. pathFromWire unescapes only behind that NUL, so
 * an ordinary file name such as a%20b keeps its percent sign.
 */
#include "contract/wire_path.hpp"

#include "contract/utf8.hpp"

namespace skiff::contract {
namespace {

constexpr char kEscapedMark = '\0';
constexpr char kHex[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void appendEscaped(std::string& out, unsigned char byte) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

}  // namespace

std::string pathToWire(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    std::string out(1, kEscapedMark);
    out.reserve(bytes.size() + 16);
    while (!bytes.empty()) {
        const std::size_t valid = validUtf8Prefix(bytes);
        for (const char c : bytes.substr(0, valid)) {
            // A literal percent sign must be escaped too, or decoding would take it for an escape:
            // the bytes "%41" followed by FF become "%2541%FF" after the NUL.
            if (c == '%') appendEscaped(out, '%');
            else out += c;
        }
        bytes.remove_prefix(valid);
        if (!bytes.empty()) {
            appendEscaped(out, static_cast<unsigned char>(bytes.front()));
            bytes.remove_prefix(1);
        }
    }
    return out;
}

std::string pathFromWire(std::string_view text) {
    if (text.empty() || text.front() != kEscapedMark) return std::string(text);
    text.remove_prefix(1);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An incomplete or non-hex escape, such as "%4" at the end or "%ZZ", gives -1 and its
        // percent sign is copied literally.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return out;
}

}  // namespace skiff::contract
