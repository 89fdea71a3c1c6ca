// Pictures prepared for upload through the extension's operations: content
// from the clipboard, files left as they are, failures as error texts, the
// work folder's rules, and answers from a worker.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "images_fixture.hpp"

using namespace skiff::fixtures;

namespace {

// Runs an Images object over a temporary work folder and checks both its JSON answers and the
// files it leaves on disk. The prepare helper sends arguments through run and fails the test on an
// error. It gives back null when the source is to be sent unchanged, or an object whose path names
// the prepared result. run answers at once, while invoke answers later through the replied signal
// and needs the event loop to turn. The fixture is new for each test, so counts of work files
// start from zero.
TEST_F(ImagesTest, ClipboardContentIsPreparedLikeAFile) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    busyPicture(400, 200).save(&buffer, "PNG");
    for (const QString& content : {QString::fromLatin1(png.toBase64()), "data:image/png;base64," + QString::fromLatin1(png.toBase64())}) {
        const QJsonObject out = prepare({{"content", content}, {"maxWidth", 100}}).toObject();
        EXPECT_EQ(QImage(out["path"].toString()).size(), QSize(100, 50));
        // The original size counts the decoded PNG bytes, not the base64 text, which is about a
        // third longer.
        EXPECT_EQ(out["originalSize"].toDouble(), static_cast<double>(png.size()));
    }
    // Only the results stay in the folder, not the decoded content.
    EXPECT_EQ(workFiles().size(), 2);
    // Valid base64 that holds no picture is not an error: it answers null, as a file of plain
    // words does. Text that is not base64 at all is refused, as the failure cases below show.
    EXPECT_TRUE(prepare({{"content", QString::fromLatin1(QByteArray("plain words").toBase64())}, {"stripMetadata", true}}).isNull());
    EXPECT_EQ(workFiles().size(), 2);
}

TEST_F(ImagesTest, OtherFilesGoAsTheyAre) {
    const QString text = dir.filePath("notes.jpg");  // named like a picture, but is not one
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    const QString bitmap = picture("plain.bmp", busyPicture(20, 20), "bmp");
    for (const QString& path : {text, bitmap}) {
        // The box is narrower than the 20-pixel bitmap, so null cannot just mean that the picture
        // already fitted.
        EXPECT_TRUE(prepare({{"path", path}, {"stripMetadata", true}, {"maxWidth", 5}, {"webpQuality", 50}}).isNull());
    }
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(ImagesTest, FailuresAreErrorTextsAndLeaveNothingBehind) {
    const QString damaged = dir.filePath("damaged.jpg");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Begins with the JPEG start and APP0 markers, then gives a segment length of zero, where two
    // is the least a JPEG allows. It is therefore taken for a picture and fails, unlike the words
    // in notes.jpg above.
    file.write(QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40, '\0'));
    file.close();
    const QString png = picture("ok.png", busyPicture(10, 10), "png");
    // Each entry pairs an operation with its arguments. Qualities 0 and 101 lie just outside the
    // range, and path and content may be neither both given nor both left out. The release of
    // work/../ok.png starts inside the work folder by its text but resolves to the real picture
    // beside it.
    const std::vector<std::pair<QString, QJsonObject>> cases = {
        {"prepare", {{"path", dir.filePath("missing.png")}, {"stripMetadata", true}}},
        {"prepare", {{"path", damaged}, {"stripMetadata", true}}},
        {"prepare", {{"path", damaged}, {"maxWidth", 5}}},
        {"prepare", {{"path", png}, {"content", "AAAA"}}},
        {"prepare", {{"stripMetadata", true}}},
        {"prepare", {{"content", "@@not base64@@"}, {"stripMetadata", true}}},
        {"prepare", {{"path", png}, {"webpQuality", 0}}},
        {"prepare", {{"path", png}, {"webpQuality", 101}}},
        {"prepare", {{"path", png}, {"maxWidth", -1}}},
        {"prepare", {{"path", png}, {"maxHeight", 2.5}}},
        {"prepare", {{"path", png}, {"stripMetadata", "yes"}}},
        {"release", {{"path", png}}},
        {"release", {{"path", work + "/../ok.png"}}},
        {"release", {}},
        {"resize", {{"path", png}}},
    };
    for (const auto& [operation, args] : cases) {
        SCOPED_TRACE((operation + " " + QJsonDocument(args).toJson(QJsonDocument::Compact)).toStdString());
        // Calls run directly because the prepare helper would count the expected error as a test
        // failure.
        const auto out = images->run(operation, QString::fromUtf8(QJsonDocument(args).toJson()));
        ASSERT_FALSE(out.has_value());
        EXPECT_FALSE(out.error().toString().isEmpty());
    }
    // Both refused releases of this picture must have left it on disk.
    EXPECT_TRUE(QFile::exists(png));
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(ImagesTest, ReleaseRemovesACopyAndAStartEmptiesTheFolder) {
    const QString source = picture("photo.png", busyPicture(40, 40), "png");
    const QString first = prepare({{"path", source}, {"maxWidth", 10}})["path"].toString();
    const QString second = prepare({{"path", source}, {"maxWidth", 20}})["path"].toString();
    // Two results from one source need names of their own, or the second would overwrite the first
    // while it may still be in use.
    ASSERT_NE(first, second);
    ASSERT_TRUE(images->run("release", QJsonDocument(QJsonObject{{"path", first}}).toJson()).has_value());
    EXPECT_FALSE(QFile::exists(first));
    // Released twice (a report repeated): nothing left to do, no error.
    EXPECT_TRUE(images->run("release", QJsonDocument(QJsonObject{{"path", first}}).toJson()).has_value());
    EXPECT_TRUE(QFile::exists(second));

    // The new object is constructed before the assignment destroys the old one, both over the same
    // folder. The second copy, still there until now, must be gone afterwards.
    images = std::make_unique<Images>(work);
    EXPECT_TRUE(workFiles().isEmpty());
    // Prepared pictures can be private, so neither the group nor other users may read the folder.
    EXPECT_EQ(QFileInfo(work).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(QFile::exists(source));
}

TEST_F(ImagesTest, InvokeAnswersFromAWorkerThroughReplied) {
    const QString source = picture("photo.png", busyPicture(400, 200), "png");
    std::vector<std::tuple<int, bool, QString>> replies;
    // The lambda has no receiver object, so it runs on the thread that emits the signal. The
    // vector has no lock and relies on that being this thread.
    QObject::connect(images.get(), &Images::replied,
                     [&](int id, bool ok, const QString& json) { replies.emplace_back(id, ok, json); });
    images->invoke(7, "prepare", QJsonDocument(QJsonObject{{"path", source}, {"maxHeight", 20}}).toJson());
    // Names neither a path nor content, so this call must come back as a failure under its own id.
    images->invoke(8, "prepare", "{}");
    // Nothing may arrive before the event loop runs, so a caller can store the id first.
    EXPECT_TRUE(replies.empty());
    QElapsedTimer timer;
    // The 20-second limit turns a lost reply into a failed size check instead of an endless wait.
    timer.start();
    while (replies.size() < 2 && timer.elapsed() < 20000) QCoreApplication::processEvents();
    ASSERT_EQ(replies.size(), 2u);
    // The replies may come in either order. Tuples sort by their first member, the id, which puts
    // 7 at index 0 and 8 at index 1.
    std::sort(replies.begin(), replies.end());
    EXPECT_TRUE(std::get<1>(replies[0]));
    EXPECT_EQ(QImage(QJsonDocument::fromJson(std::get<2>(replies[0]).toUtf8())["path"].toString()).size(), QSize(40, 20));
    EXPECT_FALSE(std::get<1>(replies[1]));
}

}  // namespace
