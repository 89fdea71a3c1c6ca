// hash_file as the pages call it: digests checked against md5sum and
// sha256sum run on the same files, the texts an upload gives for files it
// cannot read, and the argument errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include <fmt/format.h>

#include "command_harness.hpp"
#include "files_fixture.hpp"

using namespace skiff;
using commands::Json;
using commandtest::callCommand;
using skiff::fixtures::TempFolder;

namespace {

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(byte(generator));
    return out;
}

// The first word md5sum or sha256sum prints for the file.
std::string referenceDigest(const std::string& tool, const std::string& path) {
    const std::string command = fmt::format("{} < '{}'", tool, path);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return "could not run " + tool;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
    return out.substr(0, out.find(' '));
}

// "ok:<digest>" or "error:<text>", so a case shows both at once.
std::string outcome(const Json& args) {
    auto result = callCommand("hash_file", args);
    if (!result) return "error:" + result.error();
    const Json& digest = std::get<Json>(*result);
    return digest.is_string() ? "ok:" + digest.get<std::string>() : "not a string: " + digest.dump();
}

TEST(HashFile, MatchesTheSystemChecksumTools) {
    TempFolder tmp;
    // 5 MiB + 1 ends one byte into a chunk of its own; the random bytes are no multiple of anything.
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"random", randomBytes(4099, 1)},
        {"five-mib-and-one", randomBytes(5 * 1024 * 1024 + 1, 2)},
    };
    const std::pair<const char*, const char*> algorithms[] = {{"md5", "md5sum"}, {"sha256", "sha256sum"}};
    for (const auto& [name, content] : files) {
        const std::string path = tmp.file(name, content);
        for (const auto& [algorithm, tool] : algorithms) {
            const std::string expected = referenceDigest(tool, path);
            ASSERT_EQ(expected.size(), std::string_view(algorithm) == "md5" ? 32u : 64u) << tool << ": " << expected;
            EXPECT_EQ(outcome({{"path", path}, {"algorithm", algorithm}}), "ok:" + expected)
                << name << " " << algorithm;
        }
    }
}

// The same texts an upload of the file gives. A FIFO is refused without
// waiting for a writer: were it opened for reading, this test would hang.
TEST(HashFile, FilesThatCannotBeReadGiveTheUploadTexts) {
    TempFolder tmp;
    ASSERT_EQ(::mkfifo(tmp.path("pipe").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {tmp.path("missing"), "error:No such file or directory (os error 2)"},
        {tmp.file("plain.txt", "x") + "/below", "error:Not a directory (os error 20)"},
        {tmp.path("pipe"), "error:不是普通文件"},
        {tmp.folder("folder"), "error:不是普通文件"},
        {"/dev/null", "error:不是普通文件"},
    };
    for (const auto& [path, expected] : cases)
        for (const char* algorithm : {"md5", "sha256"})
            EXPECT_EQ(outcome({{"path", path}, {"algorithm", algorithm}}), expected) << path << " " << algorithm;
}

TEST(HashFile, ArgumentErrorsNameTheFirstBadArgument) {
    TempFolder tmp;
    const std::string path = tmp.file("a.txt", "abc");
    const std::pair<Json, std::string> cases[] = {
        {Json::array(), R"(invalid arguments of command "hash_file": expected an object, found array)"},
        {Json::object(), R"(invalid argument "path" of command "hash_file": missing required key)"},
        {{{"path", 5}, {"algorithm", 5}},
         R"(invalid argument "path" of command "hash_file": expected a string, found number)"},
        {{{"path", path}}, R"(invalid argument "algorithm" of command "hash_file": missing required key)"},
        {{{"path", path}, {"algorithm", nullptr}},
         R"(invalid argument "algorithm" of command "hash_file": expected a string, found null)"},
        // Names are exact, and a name is checked before the file is touched.
        {{{"path", tmp.path("missing")}, {"algorithm", "sha1"}},
         R"(invalid argument "algorithm" of command "hash_file": expected "md5" or "sha256", found "sha1")"},
        {{{"path", path}, {"algorithm", "MD5"}},
         R"(invalid argument "algorithm" of command "hash_file": expected "md5" or "sha256", found "MD5")"},
        {{{"path", path}, {"algorithm", "sha-256"}},
         R"(invalid argument "algorithm" of command "hash_file": expected "md5" or "sha256", found "sha-256")"},
        {{{"path", path}, {"algorithm", ""}},
         R"(invalid argument "algorithm" of command "hash_file": expected "md5" or "sha256", found "")"},
    };
    for (const auto& [args, expected] : cases) EXPECT_EQ(outcome(args), "error:" + expected) << args.dump();
}

}  // namespace
