/*
 * Checks what a file preview returns: the first lines of a text file, an image as a data URL, or
 * an error text. Each case writes a file through TempFolder, previews it and flattens the outcome
 * with result, so one string shows both whether it succeeded and what came back. The kind is
 * chosen by the file's extension alone, and the size limit is applied before it.
 */
#include <gtest/gtest.h>

#include "files/preview.hpp"
#include "files_fixture.hpp"

using namespace skiff;
using skiff::fixtures::TempFolder;

namespace {

std::string lines(int count, const char* end = "\n") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + end;
    return text;
}

std::string result(const std::expected<std::string, std::string>& preview) {
    return preview ? "ok:" + *preview : "error:" + preview.error();
}

TEST(PreviewFile, TextAndImages) {
    TempFolder tmp;
    const std::string hundred = lines(100);
    // Text is cut at 100 lines and loses the newline after the hundredth, even when the file ends
    // there. Shorter files come back unchanged, with CRLF endings and byte order mark. Extensions
    // are case-sensitive, and image content is not inspected: "fake.png" is encoded like a real
    // picture.
    const struct {
        const char* name;
        std::string content;
        std::string expected;
    } cases[] = {
        {"notes.txt", "hello\nworld", "ok:hello\nworld"},
        {"empty.txt", "", "ok:"},
        {"long.txt", lines(250), "ok:" + lines(100).substr(0, lines(100).size() - 1)},
        {"hundred.txt", hundred, "ok:" + hundred.substr(0, hundred.size() - 1)},
        {"windows.txt", lines(3, "\r\n"), "ok:" + lines(3, "\r\n")},
        {"bom.txt", "\xEF\xBB\xBFtitle\n", "ok:\xEF\xBB\xBFtitle\n"},
        {"legacy.txt", "caf\xe9", "error:无法读取文件：stream did not contain valid UTF-8"},
        {"photo.jpeg", "\x01\x02\x03", "ok:data:image/jpeg;base64,AQID"},
        {"photo.jpg", "ab", "ok:data:image/jpg;base64,YWI="},
        {"pixel.png", "\x89PNG", "ok:data:image/png;base64,iVBORw=="},
        {"fake.png", "not an image at all", "ok:data:image/png;base64,bm90IGFuIGltYWdlIGF0IGFsbA=="},
        {"notes.TXT", "x", "error:不支持的文件类型"},
        {"photo.PNG", "x", "error:不支持的文件类型"},
        {"report.pdf", "x", "error:不支持的文件类型"},
        {"txt", "x", "error:不支持的文件类型"},
        {"a.tx", "x", "error:不支持的文件类型"},
    };
    for (const auto& c : cases) EXPECT_EQ(result(files::previewFile(tmp.file(c.name, c.content))), c.expected) << c.name;
}

TEST(PreviewFile, SizeLimitComesBeforeTheKind) {
    TempFolder tmp;
    const auto sized = [&](const std::string& name, std::uintmax_t size) {
        const std::string path = tmp.file(name);
        // Growing an empty file this way fills it with zero bytes, so no large content has to be
        // built in memory.
        std::filesystem::resize_file(path, size);
        return path;
    };
    auto atLimit = files::previewFile(sized("exact.png", files::PREVIEW_MAX_BYTES));
    ASSERT_TRUE(atLimit) << atLimit.error();
    EXPECT_TRUE(atLimit->starts_with("data:image/png;base64,AAAA"));
    // Base64 turns each started group of 3 bytes into 4 characters, and adding 2 before dividing
    // rounds up: 4 bytes give (4 + 2) / 3 * 4 = 8.
    EXPECT_EQ(atLimit->size(), std::string("data:image/png;base64,").size() + (files::PREVIEW_MAX_BYTES + 2) / 3 * 4);

    // One byte over the limit gives the size error for all three names, even for ".exe", which is
    // not among the previewed kinds.
    for (const char* name : {"over.png", "over.txt", "over.exe"})
        EXPECT_EQ(result(files::previewFile(sized(name, files::PREVIEW_MAX_BYTES + 1))),
                  "error:文件大小超过 10MB 限制")
            << name;
}

TEST(PreviewFile, FailuresNameTheirStep) {
    TempFolder tmp;
    // A folder passes the metadata step and is taken for text or image by its name. It fails only
    // when read, and the two kinds word that failure differently.
    const std::pair<std::string, std::string> cases[] = {
        {tmp.path("missing.txt"), "error:无法获取文件元数据：No such file or directory (os error 2)"},
        {tmp.folder("folder.txt"), "error:无法读取文件：Is a directory (os error 21)"},
        {tmp.folder("folder.png"), "error:无法读取图片文件：Is a directory (os error 21)"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(result(files::previewFile(path)), expected) << path;
}

}  // namespace
