// The hashes and Base64 the engine takes from the platform (OpenSSL on Linux,
// BCrypt and CryptoAPI on Windows), against the published test vectors.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "runtime/crypto.hpp"
#include "transfer/batch.hpp"

namespace skiff {
namespace {

using namespace runtime::crypto;

std::string hex(const Sha256& digest) {
    std::string out;
    // The unsigned loop variable keeps byte >> 4 between 0 and 15, a valid index into the digits.
    // The high half goes first: 0xe3 gives "e", then "3".
    for (unsigned char byte : digest) {
        out.push_back("0123456789abcdef"[byte >> 4]);
        out.push_back("0123456789abcdef"[byte & 15]);
    }
    return out;
}

TEST(Crypto, Sha256AndHmacMatchTheStandardsVectors) {
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231, test cases 2 and 6 (a key longer than the block).
    EXPECT_EQ(hex(hmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // 131 bytes exceed SHA-256's 64-byte block, so HMAC has to hash the key before using it, a
    // path the short key above does not take.
    EXPECT_EQ(hex(hmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Crypto, HasherFedInPiecesGivesTheWholeDigest) {
    const struct {
        Hasher::Algorithm algorithm;
        const char* digest;
    } cases[] = {
        {Hasher::Algorithm::Md5, "7707d6ae4e027c70eea2a935c2296f21"},
        {Hasher::Algorithm::Sha256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Both algorithms work on 64-byte blocks, and 1000 is 15 * 64 + 40, so the hasher must carry a
    // partial block from one update to the next.
    const std::string piece(1000, 'a');  // a million times "a", a thousand at a time
    for (const auto& row : cases) {
        auto hasher = Hasher::start(row.algorithm);
        ASSERT_TRUE(hasher.has_value());
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(hasher->update(piece));
        const auto digest = hasher->finish();
        ASSERT_TRUE(digest.has_value());
        std::string text;
        // The width of two keeps a leading zero: the byte 0x07 must read "07", or the text comes
        // out too short.
        for (unsigned char byte : *digest) text += fmt::format("{:02x}", byte);
        EXPECT_EQ(text, row.digest);
    }
}

TEST(Crypto, Base64MatchesRfc4648BothWays) {
    // Lengths 0 to 6 go through each padding: "f" ends in two equals signs, "fo" in one, "foo" in
    // none. The binary row gives its length, 10, because the NUL inside would otherwise end the
    // string early.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\x89PNG\r\n\x1a\n\0\xff", 10), "iVBORw0KGgoA/w=="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64Encode(bytes), text);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
    // Long enough for any line-wrapping encoder to wrap; none may.
    const std::string long_(3000, '\x5a');
    // 3000 bytes encode to 4000 characters.
    EXPECT_EQ(base64Encode(long_).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(base64Decode(base64Encode(long_)), long_);
}

TEST(Crypto, ImageContentDecodesAcrossLineBreaksAndRefusesOtherText) {
    // The data URL prefix is dropped and only the part after the comma is decoded. Plain Base64
    // without a prefix works too, as the next check shows.
    EXPECT_EQ(transfer::decodeImage("data:image/png;base64,iVBORw0KGgoA/w=="),
              std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
    EXPECT_EQ(transfer::decodeImage("Zm9v\r\nYmFy"), "foobar");
    // A hyphen, which belongs to the URL-safe alphabet, a stray asterisk and a data URL without
    // its comma are each refused with the same text. Only line breaks are tolerated within the
    // data.
    for (const char* text : {"Zm9v-YmFy", "Zm9v*", "data:image/png;base64"})
        EXPECT_EQ(transfer::decodeImage(text).error(), "图片数据无法解码：不是有效的 Base64 文本") << text;
}

}  // namespace
}  // namespace skiff
