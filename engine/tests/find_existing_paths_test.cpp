// find_existing_paths as the pages call it before a download: every kind of
// entry that holds a name counts, a name nothing holds does not, each path is
// answered as it was sent (wire form included), and the argument errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_harness.hpp"
#include "files_fixture.hpp"

using namespace skiff;
using commands::Json;
using commandtest::callCommand;
using skiff::fixtures::TempFolder;

namespace {

// The paths answered, or the error text.
std::vector<std::string> taken(const Json& args) {
    auto result = callCommand("find_existing_paths", args);
    if (!result) return {"error:" + result.error()};
    std::vector<std::string> out;
    for (const Json& path : std::get<Json>(*result)) out.push_back(path.get<std::string>());
    return out;
}

TEST(FindExistingPaths, NamesEveryPathSomethingHoldsAndNoOther) {
    TempFolder tmp;
    const std::string file = tmp.file("kept.txt", "the user's own");
    const std::string folder = tmp.folder("photos");
    ASSERT_EQ(::mkfifo(tmp.path("pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(tmp.path("nowhere"), tmp.path("dangling"));
    std::filesystem::create_symlink(file, tmp.path("link.txt"));
    // A name that is not UTF-8 travels as NUL, then the path with the odd byte escaped.
    tmp.file("caf\xE9.txt", "latin-1");
    const std::string latin1 = std::string(1, '\0') + tmp.root().string() + "/caf%E9.txt";

    const std::vector<std::string> asked = {
        tmp.path("free.txt"), file, folder, tmp.path("pipe"), tmp.path("dangling"), tmp.path("link.txt"),
        latin1, file + "/below.txt", tmp.path("photos/free.txt"), tmp.path("kept (2).txt"),
    };
    EXPECT_EQ(taken({{"paths", asked}}), (std::vector<std::string>{file, folder, tmp.path("pipe"), tmp.path("dangling"),
                                                                   tmp.path("link.txt"), latin1}));
    EXPECT_EQ(taken({{"paths", Json::array()}}), std::vector<std::string>{});
}

TEST(FindExistingPaths, RefusesArgumentsItCannotRead) {
    const std::pair<Json, std::string> cases[] = {
        {Json::object(), "missing required key"},
        {{{"paths", "/a"}}, "expected an array"},
        {{{"paths", {"/a", 3}}}, "item 1: expected a string"},
    };
    for (const auto& [args, problem] : cases) {
        const auto answer = taken(args);
        ASSERT_EQ(answer.size(), 1u) << args.dump();
        EXPECT_NE(answer[0].find("find_existing_paths"), std::string::npos) << answer[0];
        EXPECT_NE(answer[0].find(problem), std::string::npos) << answer[0];
    }
}

}  // namespace
