// Files read for the pages: only regular files within the limit, whatever
// else a path names (a FIFO, a socket, a device, a folder); and Import…'s
// configurations answered from the reader's thread while the caller's own
// thread stays free.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "extensions/config_files.hpp"
#include "extensions/regular_file.hpp"

using skiff::shell::ConfigFiles;
using skiff::shell::FileRefusal;
using skiff::shell::readRegularFile;

namespace {

// Makes files, pipes, links and a socket in a temporary folder, then reads them in two ways: by
// calling readRegularFile directly, and through ConfigFiles, whose paths come from environment
// variables. The second way answers by signal, so its test sends a numbered request, checks that
// the call returned at once and then runs the event loop until the reply arrives. That loop is why
// the program has its own main with a QCoreApplication.
constexpr qint64 kLimit = 1024;

struct RegularFileTest : ::testing::Test {
    QTemporaryDir dir;

    // The length is exact, which lets the tests stand right at the limit and one byte past it.
    QString file(const QString& name, qint64 size) {
        QFile out(dir.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(size, 'x'));
        return out.fileName();
    }

    // Nothing ever opens the other end, so a plain blocking open for reading would wait for ever
    // instead of failing.
    QString fifo(const QString& name) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return path;
    }
};

TEST_F(RegularFileTest, OnlyARegularFileWithinTheLimitIsRead) {
    // Kept in scope to the end of the test: the server removes its socket file when it closes, and
    // the case would then find nothing there.
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(dir.filePath("socket")));
    const QString pipe = fifo("pipe");
    ASSERT_TRUE(QFile::link(pipe, dir.filePath("link-to-pipe")));
    // Exactly at the limit, which still counts as within it.
    const QString full = file("full", kLimit);
    ASSERT_TRUE(QFile::link(full, dir.filePath("link-to-full")));
    using Why = FileRefusal::Why;
    // No value means that the file must be read. The entries are built in order, so "small" exists
    // by the time "small/below" is tried; a path that goes through a regular file counts as
    // missing.
    const std::vector<std::pair<QString, std::optional<Why>>> cases = {
        {file("small", 10), std::nullopt},
        {full, std::nullopt},
        {dir.filePath("link-to-full"), std::nullopt},
        {file("over", kLimit + 1), Why::TooLarge},
        {dir.filePath("missing"), Why::Missing},
        {dir.filePath("small/below"), Why::Missing},
        {pipe, Why::NotAFile},
        {dir.filePath("link-to-pipe"), Why::NotAFile},
        {dir.filePath("socket"), Why::NotAFile},
        {"/dev/zero", Why::NotAFile},  // a device that would fill any buffer
        {dir.path(), Why::NotAFile},
    };
    for (const auto& [path, refusal] : cases) {
        SCOPED_TRACE(path.toStdString());
        const auto read = readRegularFile(path, kLimit);
        if (!refusal) {
            ASSERT_TRUE(read.has_value());
            // QFileInfo follows links, so for the link this is the target's 1024 bytes and not the
            // size of the link itself.
            EXPECT_EQ(read->size(), QFileInfo(path).size());
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().why, *refusal);
        }
    }
}

TEST_F(RegularFileTest, ImportReadsOnItsOwnThreadAndSaysWhyAFileWasNotRead) {
    const QString pipe = fifo("rclone.conf");
    // One byte too many for ConfigFiles, whose limit the reply must name.
    const QString large = file("credentials", ConfigFiles::kMaxBytes + 1);
    QFile config(dir.filePath("config"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[default]\nregion = auto\n");
    config.close();
    // Set before ConfigFiles is made, and left set for the rest of the process.
    qputenv("RCLONE_CONFIG", QFile::encodeName(pipe));
    qputenv("AWS_SHARED_CREDENTIALS_FILE", QFile::encodeName(large));
    qputenv("AWS_CONFIG_FILE", QFile::encodeName(config.fileName()));

    ConfigFiles files;
    // Listening starts before the request, so that no reply can be missed.
    QSignalSpy replies(&files, &ConfigFiles::replied);
    QElapsedTimer clock;
    clock.start();
    files.invoke(7, "read", "{}");
    // The call only hands the work over: the FIFO cannot hold the caller.
    EXPECT_LT(clock.elapsed(), 1000);
    // Runs the event loop until a reply comes or ten seconds have passed; a reader stuck on the
    // pipe fails here.
    ASSERT_TRUE(replies.wait(10'000));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(replies[0][0].toInt(), 7);
    // The request as a whole succeeds although two of its three files were refused: a refusal
    // belongs to its file's entry and does not hold back the others.
    EXPECT_TRUE(replies[0][1].toBool());
    const QJsonObject answer = QJsonDocument::fromJson(replies[0][2].toString().toUtf8()).object();
    // Whole objects are compared, so an extra key fails as well; "limit" may appear with
    // "tooLarge" but not here.
    EXPECT_EQ(answer["rclone"].toObject(), (QJsonObject{{"path", pipe}, {"text", QJsonValue::Null}, {"refused", "notAFile"}}));
    EXPECT_EQ(answer["awsCredentials"].toObject(),
              (QJsonObject{{"path", large}, {"text", QJsonValue::Null}, {"refused", "tooLarge"}, {"limit", 1024 * 1024}}));
    EXPECT_EQ(answer["awsConfig"].toObject()["text"].toString(), "[default]\nregion = auto\n");
    EXPECT_FALSE(answer["awsConfig"].toObject().contains("refused"));

    // A second read gets its own answer, and only one.
    files.invoke(8, "read", "{}");
    ASSERT_TRUE(replies.wait(10'000));
    // Gives a surplus reply that is already waiting the chance to arrive before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(replies.size(), 2);
    EXPECT_EQ(replies[1][0].toInt(), 8);
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before a test waits for a signal, as the event loop depends on it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
