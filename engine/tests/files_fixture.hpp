// A temporary folder for file-system tests, removed with everything in it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace skiff::fixtures {

class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer. The
        // resulting name is unique, which keeps tests running at the same time apart.
        std::string pattern = (std::filesystem::temp_directory_path() / "skiff-test-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // A destructor must not throw, so these calls report into an error code that is then
        // dropped.
        std::error_code ignored;
        // Restore permissions a test may have taken away, then remove.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& root() const { return root_; }
    // The argument has to be relative: joining an absolute path would replace the root and lead
    // outside the folder.
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    std::string file(const std::string& relative, const std::string& content = "") const {
        const auto full = root_ / relative;
        std::filesystem::create_directories(full.parent_path());
        // The unnamed stream closes at the end of this statement, so the content is written out
        // before the path is returned. Binary mode keeps the bytes as given.
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }
    std::string folder(const std::string& relative) const {
        std::filesystem::create_directories(root_ / relative);
        return (root_ / relative).string();
    }

private:
    std::filesystem::path root_;
};

}  // namespace skiff::fixtures
