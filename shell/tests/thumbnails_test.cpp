// Thumbnails of bucket objects: pictures decoded small and encoded again,
// served from the disk cache on the next lookup, the cache kept under its cap
// by removing what was used least recently, text read bounded, and downloads
// removed whatever the outcome.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include "extensions/thumbnails/thumbnail_cache.hpp"
#include "extensions/thumbnails/thumbnails.hpp"

using skiff::shell::ThumbnailCache;
using skiff::shell::Thumbnails;

namespace {

// Thumbnails::run takes its arguments as JSON text, so each test builds an object and passes it
// through here.
QString args(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// Member order matters: thumbnails is built from dir and pool, so both must be declared before it.
// Destruction runs in reverse, so thumbnails goes before the pool it uses and the folder it writes
// to.
struct Fixture : ::testing::Test {
    QTemporaryDir dir;
    QThreadPool pool;
    Thumbnails thumbnails{dir.filePath("cache"), dir.filePath("downloads"), 1024 * 1024, pool};

    // Where the page would have the engine download `name`.
    QString downloadPath(const QString& name) {
        // A lookup that misses answers with "path", one that hits with "url"; for a name already
        // cached this helper would return an empty string. The edge is fixed at 64 because the
        // path depends on the name alone: tests use it for "make" with edge 2048 and for "text",
        // which has no edge.
        const auto found = thumbnails.run("lookup", args({{"name", name}, {"edge", 64}}));
        EXPECT_TRUE(found.has_value());
        return found->toObject().value("path").toString();
    }

    // Takes what follows the first comma of a data URL as base64; the base64 alphabet has no
    // comma, so the cut is unambiguous.
    QImage decoded(const QString& url) {
        const qsizetype comma = url.indexOf(',');
        return QImage::fromData(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()));
    }
};

TEST_F(Fixture, PicturesComeBackSmallThenFromTheCache) {
    struct Case {
        QImage::Format format;
        QColor colour;
        const char* prefix;
    };
    // An opaque picture is expected back as JPEG, one with see-through pixels (alpha 100 of 255)
    // as PNG, since JPEG has no alpha channel.
    for (const Case& c : {Case{QImage::Format_RGB32, Qt::blue, "data:image/jpeg;base64,"},
                          Case{QImage::Format_ARGB32, QColor(0, 255, 0, 100), "data:image/png;base64,"}}) {
        // The format number makes the name differ between the two cases; with one shared name the
        // second would be answered from the first one's cache entry.
        const QString name = QStringLiteral("bucket/photos/a.png\n\"etag-%1\"").arg(int(c.format));
        QImage picture(400, 300, c.format);
        picture.fill(c.colour);
        const QString path = downloadPath(name);
        ASSERT_TRUE(picture.save(path, "PNG"));

        const auto made = thumbnails.run("make", args({{"name", name}, {"edge", 64}}));
        ASSERT_TRUE(made.has_value()) << made.error().toStdString();
        const QString url = made->toObject().value("url").toString();
        EXPECT_TRUE(url.startsWith(c.prefix)) << url.left(40).toStdString();
        // The longer side is brought to the edge and the shape kept: 400 becomes 64, a factor of
        // 0.16, and 300 x 0.16 = 48.
        EXPECT_EQ(decoded(url).size(), QSize(64, 48));
        EXPECT_FALSE(QFile::exists(path)) << "the download stays behind";

        // The next lookup needs no download; another edge or ETag is another entry.
        const auto again = thumbnails.run("lookup", args({{"name", name}, {"edge", 64}}));
        EXPECT_EQ(again->toObject().value("url").toString(), url);
        EXPECT_TRUE(thumbnails.run("lookup", args({{"name", name}, {"edge", 128}}))->toObject().contains("path"));
        EXPECT_TRUE(thumbnails.run("lookup", args({{"name", name + "x"}, {"edge", 64}}))->toObject().contains("path"));
    }
}

// A small JPEG or PNG whose header claims 65,500 x 65,500 pixels: decoding
// it even small would take gigabytes (a JPEG decodes at 1/8 at the least).
QByteArray lyingPicture(const char* format) {
    // The real picture is 8 x 8, so the bytes stay few; only the size fields in the header are
    // overwritten afterwards.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    const bool jpeg = QByteArray(format) == "JPEG";
    // In a JPEG the height follows the two marker bytes, a two-byte length and one precision byte,
    // hence + 5. In a PNG it is 8 signature bytes, then 4 of length and 4 of chunk type, so the
    // width starts at 16.
    const qsizetype at = jpeg ? bytes.indexOf("\xFF\xC0") + 5 : 16;  // SOF0's height, or IHDR's width
    // Both dimensions lie side by side, so the two rounds write them in turn: 2 bytes each in a
    // JPEG, 4 in a PNG, big-endian in both. 65,500 still fits the JPEG's 16 bits, whose maximum is
    // 65,535.
    for (int i = 0; i < 2; ++i) {
        if (jpeg) qToBigEndian<quint16>(65'500, bytes.data() + at + 2 * i);
        else qToBigEndian<quint32>(65'500, bytes.data() + at + 4 * i);
    }
    return bytes;
}

TEST_F(Fixture, PicturesThatClaimMoreThanTheLimitAreRefusedUndecoded) {
    for (const char* format : {"JPEG", "PNG"}) {
        SCOPED_TRACE(format);
        const QString name = QStringLiteral("bucket/lies/%1\n\"e\"").arg(QLatin1String(format));
        QFile file(downloadPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lyingPicture(format));
        file.close();
        // The refusal must not depend on the size asked for: a small edge does not let the picture
        // through, nor does a large one.
        for (const int edge : {64, 2048}) {
            // The first refusal removed the download, so the second round has to write it again;
            // otherwise "make" would fail for want of a file and not for the size.
            if (edge == 2048) {
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(lyingPicture(format));
                file.close();
            }
            const auto made = thumbnails.run("make", args({{"name", name}, {"edge", edge}}));
            ASSERT_FALSE(made.has_value());
            EXPECT_EQ(made.error(), "the picture is too large to show: 65500 x 65500 pixels");
            EXPECT_FALSE(file.exists());
        }
    }
}

// The name ends in .png but the bytes are HTML, so the refusal has to come from the content. The
// last check covers a name for which nothing was ever downloaded: an error as well.
TEST_F(Fixture, WhatIsNoPictureIsRefusedAndRemoved) {
    const QString path = downloadPath("bucket/fake.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><script>alert(1)</script></html>");
    file.close();
    const auto made = thumbnails.run("make", args({{"name", "bucket/fake.png"}, {"edge", 64}}));
    ASSERT_FALSE(made.has_value());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(thumbnails.run("make", args({{"name", "bucket/never"}, {"edge", 64}})).has_value());
}

TEST_F(Fixture, TextIsBoundedAndDecodedLeniently) {
    const QString path = downloadPath("bucket/notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes c3 a9 are a valid é, while ff can never occur in UTF-8 and must turn into U+FFFD
    // (ef bf bd) without failing the whole text.
    file.write("caf\xc3\xa9 \xff ok\n");
    // Together with the 11 bytes before it the file holds 102,411 bytes, well over the 65,536
    // characters that may come back.
    file.write(QByteArray(100 * 1024, 'x'));
    file.close();
    const auto text = thumbnails.run("text", args({{"name", "bucket/notes.txt"}}));
    ASSERT_TRUE(text.has_value());
    const QString shown = text->toString();
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd ok\n")));
    EXPECT_LE(shown.size(), 64 * 1024);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Fixture, ArgumentsAreChecked) {
    // In turn: no name, an empty name, an edge of zero, one too large and one that is not whole.
    // Edge 2048 is accepted by the test of oversized pictures, so the upper limit lies between
    // 2048 and 4095.
    for (const QJsonObject& bad : {QJsonObject{{"edge", 64}}, QJsonObject{{"name", ""}, {"edge", 64}},
                                   QJsonObject{{"name", "n"}, {"edge", 0}}, QJsonObject{{"name", "n"}, {"edge", 4096}},
                                   QJsonObject{{"name", "n"}, {"edge", 1.5}}})
        EXPECT_FALSE(thumbnails.run("lookup", args(bad)).has_value()) << args(bad).toStdString();
    EXPECT_FALSE(thumbnails.run("nothing", args({{"name", "n"}})).has_value());
    // The page names objects, never files: a path as a name stays inside the downloads folder.
    const QString path = downloadPath("../../etc/passwd");
    // absolutePath is the directory that holds the file, so the download must sit directly in the
    // downloads folder, not merely somewhere below it.
    EXPECT_TRUE(QFileInfo(path).absolutePath() == QFileInfo(dir.filePath("downloads")).absoluteFilePath());
}

TEST(ThumbnailCache, KeepsTheRecentlyUsedUnderTheCap) {
    QTemporaryDir dir;
    // With entries of 3,000 bytes, three make 9,000 and fit under the cap of 10,000; the fourth
    // brings 12,000 and sets off the trimming.
    ThumbnailCache cache(dir.path(), 10 * 1000);
    const QByteArray entry(3000, 'p');
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(cache.put(name, entry));
        // Modification times have a resolution the order must survive.
        QThread::msleep(20);
    }
    ASSERT_TRUE(cache.get("a").has_value());  // "a" is now the most recent use
    QThread::msleep(20);
    ASSERT_TRUE(cache.put("d", entry));  // 12,000 bytes: trimmed to at most 9,000
    // Dropping one entry is enough to reach 9,000. It is "b" because the get above made "a" newer;
    // if reading did not count as use, "a" would be the one to go.
    EXPECT_FALSE(cache.get("b").has_value());
    EXPECT_TRUE(cache.get("a").has_value());
    EXPECT_TRUE(cache.get("d").has_value());
    qint64 total = 0;
    for (const QFileInfo& file : QDir(dir.path()).entryInfoList(QDir::Files)) total += file.size();
    EXPECT_LE(total, 9000);
}

}  // namespace
