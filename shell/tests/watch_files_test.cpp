// What a watched folder counts as its own files: regular files in it, not
// links (to files elsewhere or beside them), not subfolders, whatever path the
// folder was named by.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "watch/folder_files.hpp"

namespace skiff::shell {
namespace {

// ASSERT needs a function returning void and leaves only that function, so SetUp goes on after a
// failure here; googletest then skips the test body.
void write(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

// Lays out one folder with a file of its own and three links in it: to a file elsewhere, to the
// file beside it and to a subfolder elsewhere. A further link, by-link, names the watched folder
// itself.
class FolderFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("watched")));
        ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("elsewhere/inner")));
        write(at("watched/own.txt"));
        write(at("elsewhere/secret.txt"));
        ASSERT_TRUE(QFile::link(at("elsewhere/secret.txt"), at("watched/outside.txt")));
        ASSERT_TRUE(QFile::link(at("watched/own.txt"), at("watched/beside.txt")));
        ASSERT_TRUE(QFile::link(at("elsewhere/inner"), at("watched/inner")));
        ASSERT_TRUE(QFile::link(at("watched"), at("by-link")));
    }
    QString at(const char* path) const { return root_.filePath(QString::fromUtf8(path)); }
    // The temporary folder may itself lie behind a link, and notOwnFile reports resolved paths, so
    // the expected texts need them resolved too.
    QString real(const char* path) const { return QFileInfo(at(path)).canonicalFilePath(); }

    QTemporaryDir root_;
};

TEST_F(FolderFiles, ListsFilesAndLinksToFilesButNoFolder) {
    QStringList names;
    for (const QFileInfo& file : filesOf(at("watched"))) names.append(file.fileName());
    // The order is by name, and "inner" is missing because a link to a folder counts as a folder.
    EXPECT_EQ(names, (QStringList{QStringLiteral("beside.txt"), QStringLiteral("outside.txt"), QStringLiteral("own.txt")}));
}

TEST_F(FolderFiles, OnlyRegularFilesWhoseRealPathIsInTheFolderAreItsOwn) {
    // by-link/own.txt passes because the file is no link itself and its real path resolves into
    // the watched folder. elsewhere/secret.txt is a regular file too, but resolves to another
    // directory.
    const std::pair<const char*, QString> cases[] = {
        {"watched/own.txt", QString()},
        {"by-link/own.txt", QString()},
        {"watched/outside.txt", QStringLiteral("it is a link to %1, outside the folder").arg(real("elsewhere/secret.txt"))},
        {"watched/beside.txt", QStringLiteral("it is a link to %1").arg(real("watched/own.txt"))},
        {"elsewhere/secret.txt", QStringLiteral("its real path %1 is outside the folder").arg(real("elsewhere/secret.txt"))},
    };
    const QString folder = real("watched");
    for (const auto& [path, why] : cases) EXPECT_EQ(notOwnFile(QFileInfo(at(path)), folder), why) << path;
}

}  // namespace
}  // namespace skiff::shell
