// Local files on Windows: names outside any ANSI code page reach the system as
// UTF-16, junctions and symbolic links are followed (and a loop stops the
// listing), and failures carry the system's own text for their code.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <vector>

#include "contract/utf8.hpp"
#include "files/digest.hpp"
#include "files/enumerate.hpp"
#include "files/file_system.hpp"
#include "files/preview.hpp"
#include "files/source_file.hpp"
#include "files/system_error.hpp"
#include "windows/windows_fixture.hpp"

namespace skiff {
namespace {

using namespace windowstest;

// Collected into a set so the tests don't depend on the order in which the folder is walked. A
// path listed twice would count once.
std::set<std::string> relativePaths(const std::vector<contract::FileDetail>& listed) {
    std::set<std::string> out;
    for (const auto& detail : listed) out.insert(detail.relativePath);
    return out;
}

// Starts from the same folder spelled with both kinds of slash, then from a single file. A
// relative path begins with a separator and the picked folder's own name, or just the file's name
// when a file was picked.
TEST(WindowsFiles, NonAsciiNamesAreListedWithTheirRelativePaths) {
    TempFolder tmp;
    tmp.file("照片/猫.txt", "喵\n");
    tmp.file("照片/子目录/狗 1.png", "png");
    tmp.file("其他.txt");
    const std::string folder = utf8(tmp.at("照片"));
    std::string forward = folder;  // as Qt gives paths
    // Replacing bytes in UTF-8 text cannot damage a name here, because every byte of a multi-byte
    // character is 0x80 or above and so never equals a backslash.
    std::ranges::replace(forward, '\\', '/');
    for (const std::string& picked : {folder, forward}) {
        auto listed = files::listFiles(picked);
        ASSERT_TRUE(listed.has_value()) << listed.error();
        // Written with "\\" whichever slash the picked path had, as the pages expect on Windows.
        EXPECT_EQ(relativePaths(listed->files), (std::set<std::string>{"\\照片\\猫.txt", "\\照片\\子目录\\狗 1.png"}))
            << picked;
        // Converts the listed path back and asks the file system about it, so a name garbled on
        // the way out fails even if its relative path looks right.
        for (const auto& detail : listed->files) EXPECT_TRUE(fs::is_regular_file(pathOf(detail.path))) << detail.path;
    }
    // This path mixes separators: the root is joined with a backslash, and the slash inside the
    // text stays as written.
    auto single = files::listFiles(utf8(tmp.at("照片/猫.txt")));
    ASSERT_TRUE(single.has_value()) << single.error();
    EXPECT_EQ(relativePaths(single->files), std::set<std::string>{"\\猫.txt"});
}

TEST(WindowsFiles, ContentIsReadThroughWideNames) {
    TempFolder tmp;
    const std::string abc = utf8(tmp.file("数据/abc.txt", "abc"));
    const std::string million = utf8(tmp.file("数据/一百万.bin", std::string(1'000'000, 'a')));
    const std::string picture = utf8(tmp.file("数据/图.png", "\x89PNG\r\n"));
    // The rows hold references to the path strings above, which must outlive the array.
    const struct {
        const std::string& path;
        contract::DigestAlgorithm algorithm;
        const char* digest;
    } cases[] = {
        {abc, contract::DigestAlgorithm::Sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {abc, contract::DigestAlgorithm::Md5, "900150983cd24fb0d6963f7d28e17f72"},
        {million, contract::DigestAlgorithm::Sha256, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {million, contract::DigestAlgorithm::Md5, "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& row : cases) {
        auto digest = files::digestFile(row.path, row.algorithm);
        ASSERT_TRUE(digest.has_value()) << digest.error();
        EXPECT_EQ(*digest, row.digest) << row.path;
    }
    EXPECT_EQ(files::previewFile(abc), "abc");
    // Six bytes make exactly eight base64 characters with no padding. The fixture writes in binary
    // mode, otherwise the line break would gain a byte and change the result.
    EXPECT_EQ(files::previewFile(picture), "data:image/png;base64,iVBORw0K");
}

TEST(WindowsFiles, SourceFileReadsAtOffsetsAndInSequence) {
    TempFolder tmp;
    std::string content(3000, '\0');
    // The pattern repeats only every 251 bytes, so reading at a wrong offset shows up unless the
    // error is a multiple of 251. Byte 1000 is 7000 % 251 = 223, while byte 0 is 0.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
    auto file = files::SourceFile::open(utf8(tmp.file("读取/部分.bin", content)));
    ASSERT_TRUE(file.has_value()) << file.error();
    EXPECT_EQ(file->size(), content.size());
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // An hour either way allows for clock differences but not for another epoch or unit, such as
    // the 100-nanosecond ticks since 1601 that Windows keeps.
    EXPECT_LT(std::abs(now - file->modified()), std::int64_t{3600} * 1'000'000'000) << "not Unix-epoch nanoseconds";

    char buffer[500];
    const struct {
        std::uint64_t offset;
        // With 3000 bytes in the file, a read at 2900 gets the last 100. At the end or beyond it
        // the result is zero bytes and not an error.
        std::size_t bytes;
    } reads[] = {{1000, 500}, {0, 500}, {2900, 100}, {3000, 0}, {5000, 0}};
    for (const auto& row : reads) {
        auto got = file->readAt(row.offset, buffer, sizeof buffer);
        ASSERT_TRUE(got.has_value()) << got.error();
        ASSERT_EQ(*got, row.bytes) << row.offset;
        // substr throws when its start lies past the end, so the offset 5000 is brought down to
        // 3000, where it gives the expected empty string.
        EXPECT_EQ(std::string(buffer, *got), content.substr(std::min<std::size_t>(row.offset, content.size()), row.bytes))
            << row.offset;
    }

    // Sets the position explicitly, so the sequential part does not depend on where the reads at
    // offsets left it.
    ASSERT_TRUE(file->seek(0).has_value());
    std::string sequence;
    for (;;) {
        auto got = file->read(buffer, sizeof buffer);
        ASSERT_TRUE(got.has_value()) << got.error();
        // Zero bytes is the only sign of the end. A shorter read is simply appended, so the loop
        // does not rely on full buffers.
        if (*got == 0) break;
        sequence.append(buffer, *got);
    }
    EXPECT_EQ(sequence, content);
}

TEST(WindowsFiles, FoldersAndDevicesAreNotRegularFiles) {
    TempFolder tmp;
    const std::string folder = utf8(tmp.root());
    // NUL is a device that exists under that name in any folder, so it covers a path that is
    // neither missing nor a folder.
    for (const std::string& path : {folder, std::string("NUL")}) {
        auto opened = files::SourceFile::open(path);
        ASSERT_FALSE(opened.has_value()) << path;
        EXPECT_EQ(opened.error(), files::kNotARegularFile) << path;
    }
    EXPECT_EQ(files::digestFile(folder, contract::DigestAlgorithm::Sha256).error(), files::kNotARegularFile);
}

TEST(WindowsFiles, MissingPathsGiveTheSystemsTextForTheirCode) {
    TempFolder tmp;
    // The text depends on the system's language, so it is taken from the system and only its form
    // is checked.
    const std::string description = files::systemDescription(ERROR_FILE_NOT_FOUND);
    const std::string suffix = " (os error 2)";
    ASSERT_TRUE(description.ends_with(suffix)) << description;
    // Relies on the assertion above: without the suffix this would cut off part of the message.
    const std::string message = description.substr(0, description.size() - suffix.size());
    // FormatMessageW's text, without its line break, as UTF-8.
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << message;
    EXPECT_TRUE(contract::isValidUtf8(message));

    // The parent folder exists, so the system answers with code 2 for a missing file and not with
    // the code for a missing path.
    const std::string missing = utf8(tmp.at("没有这个.txt"));
    EXPECT_EQ(files::listFiles(missing).error(), files::kMetadataFailed + description);
    // Opening gives the bare system text, while listing and preview put kMetadataFailed in front
    // of it.
    EXPECT_EQ(files::SourceFile::open(missing).error(), description);
    EXPECT_EQ(files::previewFile(missing).error(), files::kMetadataFailed + description);
}

// A junction as mklink /J makes it: a mount point reparse point on an empty folder.
bool makeJunction(const fs::path& link, const fs::path& target) {
    fs::create_directory(link);
    // Backup semantics are required to open a folder at all, and the reparse flag opens the link
    // itself and not what it points to.
    const HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // The system resolves the substitute name, which must be absolute and carry the NT prefix. The
    // print name is the plain form shown to users.
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    // The mount point layout: tag, length, reserved, four name offsets and lengths, then both names.
    std::vector<char> buffer(16 + (substitute.size() + print.size() + 2) * sizeof(wchar_t));
    // Copies through memcpy because the buffer is plain bytes. Values are cut to 16 bits, so both
    // names together must stay below 64 KiB.
    const auto put16 = [&](std::size_t at, std::size_t value) {
        const WORD word = static_cast<WORD>(value);
        std::memcpy(buffer.data() + at, &word, sizeof word);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buffer.data(), &tag, sizeof tag);
    // The length leaves out the first 8 bytes. For C:\tmp the names have 10 and 6 characters: the
    // buffer is 16 + 18 * 2 = 52 bytes and the length 44.
    put16(4, buffer.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    // Name offsets count from byte 16, and lengths leave out the terminators. With the
    // 10-character substitute name, the print name starts at 22, just after that name's
    // terminator.
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    nullptr, 0, &returned, nullptr);
    // Closed before the removal below, since the handle was opened without sharing and would keep
    // the folder in place.
    CloseHandle(handle);
    // Frees the name again, so that a symbolic link can be tried in the same place.
    if (!ok) fs::remove(link);
    return ok;
}

bool makeSymbolicLink(const fs::path& link, const fs::path& target, bool folder) {
    // Windows keeps file links and folder links apart, so the caller has to say which kind the
    // target is.
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | 0x2;  // allow unprivileged creation
    // Checked afterwards too: a system may report success and make nothing.
    return CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && fs::exists(link);
}

void expectListed(const fs::path& picked, const std::set<std::string>& expected) {
    auto listed = files::listFiles(utf8(picked));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(relativePaths(listed->files), expected);
}

// A folder with a link back to itself below: the walk skips the link, with
// what the system says at its limit of links, and lists the rest.
void expectLoopStopped(const fs::path& picked) {
    auto looped = files::listFiles(utf8(picked));
    ASSERT_TRUE(looped.has_value()) << looped.error();
    // Without this, an empty list would pass the loop below unchecked. The number of skipped
    // entries is left open.
    ASSERT_FALSE(looped->skipped.empty());
    for (const auto& skipped : looped->skipped)
        EXPECT_EQ(skipped.error, files::kMetadataFailed + files::systemDescription(ERROR_CANT_RESOLVE_FILENAME));
}

TEST(WindowsFiles, JunctionsAndSymbolicLinksAreFollowedAndLoopsStop) {
    TempFolder tmp;
    tmp.file("目标/里面.txt", "x");
    tmp.file("选中/普通.txt", "y");
    std::set<std::string> expected{"\\选中\\普通.txt"};
    std::vector<std::string> unsupported;
    // The link is made while the arguments are evaluated, so the error text is read right after
    // the failed attempt.
    const auto attempt = [&](bool made, const char* kind, const char* listed) {
        if (made)
            expected.insert(listed);
        else
            unsupported.push_back(std::string(kind) + ": " + files::lastSystemDescription());
    };
    attempt(makeJunction(tmp.at("选中/连接点"), tmp.at("目标")), "junction", "\\选中\\连接点\\里面.txt");
    attempt(makeSymbolicLink(tmp.at("选中/符号链接"), tmp.at("目标"), true), "folder link", "\\选中\\符号链接\\里面.txt");
    attempt(makeSymbolicLink(tmp.at("选中/文件链接.txt"), tmp.at("目标/里面.txt"), false), "file link",
            "\\选中\\文件链接.txt");
    if (!unsupported.empty()) {
        std::string reasons;
        for (const auto& reason : unsupported) reasons += "\n  " + reason;
        // Only the ordinary file is expected at this point if no link could be made. With at least
        // one link the test goes on and just notes the others.
        if (expected.size() == 1) GTEST_SKIP() << "this system makes neither junctions nor symbolic links:" << reasons;
        std::cout << "[   NOTE   ] not made here:" << reasons << "\n";
    }
    // Must come before the loop is made, since the looping link lies in this same folder.
    expectListed(tmp.at("选中"), expected);
    // The symbolic link is tried only if the junction fails.
    ASSERT_TRUE(makeJunction(tmp.at("选中/回环"), tmp.at("选中")) ||
                makeSymbolicLink(tmp.at("选中/回环"), tmp.at("选中"), true));
    expectLoopStopped(tmp.at("选中"));
}

// Links of the file system beneath, which Windows programs see through, as
// under Wine: scripts/windows-tests.sh makes them and names their folder in
// SKIFF_LINKED_FOLDER: 选中 holds a file, a link to the folder 目标 and a link
// to the file in it; 回环 holds a link back to itself one level down.
TEST(WindowsFiles, LinksOfTheFileSystemBeneathAreFollowedAndLoopsStop) {
    const char* folder = std::getenv("SKIFF_LINKED_FOLDER");
    if (!folder) GTEST_SKIP() << "run by scripts/windows-tests.sh, which makes the links";
    const fs::path root = pathOf(folder);
    // No kind of link is optional here: once the variable is set, all three entries must be
    // listed.
    expectListed(root / L"选中", {"\\选中\\普通.txt", "\\选中\\链接\\里面.txt", "\\选中\\文件链接.txt"});
    // The loop has a folder of its own, so the exact list above stays free of it.
    expectLoopStopped(root / L"回环");
}

}  // namespace
}  // namespace skiff
