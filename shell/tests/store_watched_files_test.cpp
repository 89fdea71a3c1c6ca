// What the database remembers of the files in watched folders, across
// reopening and when a folder is watched again from scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store_database_fixture.hpp"

using namespace skiff::store;
using namespace skiff::fixtures;

namespace {

TEST_F(DatabaseTest, WatchedFoldersRememberTheirFilesAcrossReopeningAndBeginAgainAfresh) {
    {
        Database db = open();
        ASSERT_TRUE(db.putHistory(finished("older", 10)));
    }
    // The file as the program wrote it before folders were watched.
    rawExec("DROP TABLE watchedFiles; DROP TABLE watchedFolders;");
    using skiff::store::WatchedFile;
    const auto paths = [](const std::vector<WatchedFile>& files) {
        std::vector<std::string> out;
        for (const WatchedFile& file : files) out.push_back(file.path + ":" + std::to_string(file.size) + ":" + std::to_string(file.modified));
        std::sort(out.begin(), out.end());
        return out;
    };
    {
        Database db = open();
        EXPECT_EQ(*db.historyPage(0, 5), Json::array({finished("older", 10)}));
        auto memory = db.watchedFiles();
        EXPECT_EQ(memory.begun("/w"), false);
        ASSERT_TRUE(memory.begin("/w", {{"/w/before.png", 5, 100}}));
        ASSERT_TRUE(memory.remember("/w", {"/w/new.png", 7, 200}));
        ASSERT_TRUE(memory.remember("/w", {"/w/new.png", 9, 300}));  // changed and sent again: the latest counts
        ASSERT_TRUE(memory.remember("/other", {"/other/x.png", 1, 1}));
    }
    Database db = open();
    auto memory = db.watchedFiles();
    EXPECT_EQ(memory.begun("/w"), true);
    EXPECT_EQ(paths(*memory.list("/w")), (std::vector<std::string>{"/w/before.png:5:100", "/w/new.png:9:300"}));
    // Watching again from scratch: only what is there now is left alone; other folders keep theirs.
    ASSERT_TRUE(memory.begin("/w", {{"/w/now.png", 3, 400}}));
    EXPECT_EQ(paths(*memory.list("/w")), std::vector<std::string>{"/w/now.png:3:400"});
    EXPECT_EQ(paths(*memory.list("/other")), std::vector<std::string>{"/other/x.png:1:1"});
}

}  // namespace
