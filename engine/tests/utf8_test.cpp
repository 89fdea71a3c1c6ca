#include <gtest/gtest.h>

#include "files/system_error.hpp"
#include "contract/utf8.hpp"
#include "contract/wire_path.hpp"

using namespace skiff::contract;
using skiff::files::systemDescription;

// The C library's texts; Windows' come from FormatMessageW (windows/files_test.cpp).
#ifndef _WIN32
TEST(SystemDescription, MessageThenCode) {
    EXPECT_EQ(systemDescription(2), "No such file or directory (os error 2)");
    EXPECT_EQ(systemDescription(13), "Permission denied (os error 13)");
}
#endif

TEST(LossyUtf8, EachMaximalInvalidSequenceBecomesOneReplacement) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"名字 ü 😀", "名字 ü 😀"},
        {"caf\xe9", "caf" + r},
        {"\xe2\x82", r},                      // a sequence cut short is one unit
        {"\xe2\x82x", r + "x"},
        {"\xc0\xaf", r + r},                  // overlong forms are never valid
        {"\xed\xa0\x80", r + r + r},          // nor are surrogates
        {"\xf4\x90\x80\x80", r + r + r + r},  // nor anything above U+10FFFF
        {"\xff\xfe", r + r},
        {"a\x80" "b", "a" + r + "b"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(lossyUtf8(bytes), text);
        EXPECT_EQ(isValidUtf8(bytes), bytes == text);
    }
}

// Paths that are valid UTF-8 cross unchanged; any other comes back byte for byte.
TEST(WirePath, UnicodePathsStayAsTheyAreOthersRoundTrip) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/a.txt", "/home/me/a.txt"},
        {"/data/名字 100%.txt", "/data/名字 100%.txt"},
        {"", ""},
        {"/tmp/caf\xe9.txt", std::string("\0/tmp/caf%E9.txt", 16)},
        {"/tmp/100%/\xff\xfe", std::string("\0/tmp/100%25/%FF%FE", 19)},
        {"/\xe2\x82/名", std::string("\0/%E2%82/名", 12)},
    };
    for (const auto& [bytes, wire] : cases) {
        EXPECT_EQ(pathToWire(bytes), wire);
        EXPECT_EQ(pathFromWire(wire), bytes);
        EXPECT_TRUE(isValidUtf8(pathToWire(bytes)));
    }
    // Every single byte after a lead that cannot start a sequence.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string bytes = std::string("/x\xc3") + static_cast<char>(byte) + "%";
        EXPECT_EQ(pathFromWire(pathToWire(bytes)), bytes) << byte;
    }
}
