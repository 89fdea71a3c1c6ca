// Metadata removed from pictures prepared for upload without touching the
// compressed picture, and the orientation kept or turned into the pixels,
// wherever in the file it is written.
#include <gtest/gtest.h>

#include <QImageReader>

#include <map>
#include <string>

#include "images_fixture.hpp"

using namespace skiff::fixtures;

namespace {

// A JPEG's compressed picture: everything from the first start-of-scan marker on.
QByteArray scanData(const QByteArray& jpeg) {
    const qsizetype start = jpeg.indexOf(QByteArrayLiteral("\xFF\xDA"));
    return start < 0 ? QByteArray() : jpeg.mid(start);
}

// The JPEG's segments with its XMP moved before its EXIF, as some editors write them.
QByteArray xmpBeforeExif(const QByteArray& jpeg) {
    QByteArray head = jpeg.left(2), exif, xmp;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<quint8>(jpeg[at + 1]) != 0xDA) {
        const qsizetype length = 2 + (static_cast<quint8>(jpeg[at + 2]) << 8 | static_cast<quint8>(jpeg[at + 3]));
        const QByteArray segment = jpeg.mid(at, length);
        if (segment.mid(4, 6) == QByteArray("Exif\0\0", 6)) exif = segment;
        else if (segment.mid(4).startsWith("http://ns.adobe.com/xap/1.0/")) xmp = segment;
        else head += segment;
        at += length;
    }
    return head + xmp + exif + jpeg.mid(at);
}

TEST_F(ImagesTest, StrippingRemovesMetadataAndKeepsTheCompressedPicture) {
    for (const char* format : {"jpg", "png", "webp"}) {
        SCOPED_TRACE(format);
        const QString source = picture(QStringLiteral("photo.") + format, busyPicture(64, 48), format);
        addCameraMetadata(source);
        ASSERT_EQ(metadataOf(source).exif.count("Exif.GPSInfo.GPSLatitude"), 1u);
        const QByteArray before = readAll(source);

        const QJsonObject out = prepare({{"path", source}, {"stripMetadata", true}}).toObject();
        const QString result = out["path"].toString();
        ASSERT_TRUE(result.startsWith(QDir(work).canonicalPath()) || result.startsWith(work)) << result.toStdString();
        const Metadata left = metadataOf(result);
        EXPECT_TRUE(left.exif.empty());
        EXPECT_EQ(left.xmp, 0);
        EXPECT_EQ(left.iptc, 0);
        EXPECT_EQ(out["extension"].toString(), QString::fromLatin1(format));
        EXPECT_EQ(out["size"].toDouble(), static_cast<double>(QFileInfo(result).size()));
        EXPECT_EQ(out["originalSize"].toDouble(), static_cast<double>(before.size()));
        EXPECT_LT(out["size"].toDouble(), out["originalSize"].toDouble());
        // Not encoded again: the same pixels, and for a JPEG the very same scan bytes.
        EXPECT_EQ(QImage(result), QImage(source));
        if (QByteArray(format) == "jpg") {
            EXPECT_EQ(scanData(readAll(result)), scanData(before));
        }
        EXPECT_EQ(readAll(source), before);
    }
}

TEST_F(ImagesTest, StrippingARotatedPhotoKeepsOnlyItsOrientation) {
    const QString source = picture("rotated.jpg", busyPicture(80, 40), "jpg");
    addCameraMetadata(source, 6);
    const QByteArray before = readAll(source);
    const QString result = prepare({{"path", source}, {"stripMetadata", true}})["path"].toString();
    const Metadata left = metadataOf(result);
    EXPECT_EQ(left.exif, (std::map<std::string, std::string>{{"Exif.Image.Orientation", "6"}}));
    EXPECT_EQ(left.xmp, 0);
    EXPECT_EQ(scanData(readAll(result)), scanData(before));
    QImageReader upright(result);
    upright.setAutoTransform(true);
    EXPECT_EQ(upright.read().size(), QSize(40, 80));
}

TEST_F(ImagesTest, APhotoWithItsXmpBeforeItsExifComesOutUpright) {
    const QString source = picture("xmp-first.jpg", busyPicture(400, 200), "jpg");
    addCameraMetadata(source, 6);  // shows 200 wide, 400 high; the red corner at the top right
    const QByteArray reordered = xmpBeforeExif(readAll(source));
    ASSERT_LT(reordered.indexOf("http://ns.adobe.com/xap/1.0/"), reordered.indexOf("Exif"));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reordered);
    file.close();
    // Qt's reader looks for the orientation in the first APP1 segment only.
    ASSERT_EQ(QImageReader(source).transformation(), QImageIOHandler::TransformationNone);

    for (const QJsonObject& asked : {QJsonObject{{"maxWidth", 100}, {"maxHeight", 100}}, QJsonObject{{"webpQuality", 90}}}) {
        QJsonObject args = asked;
        args["path"] = source;
        const QString result = prepare(args)["path"].toString();
        SCOPED_TRACE(result.toStdString());
        QImageReader reader(result);
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        const QSize expected = asked.contains("webpQuality") ? QSize(200, 400) : QSize(50, 100);
        ASSERT_EQ(upright.size(), expected);
        const QSize last = expected - QSize(3, 3);
        EXPECT_TRUE(isRed(upright.pixel(last.width(), 2)));
        for (QPoint corner : {QPoint(2, 2), QPoint(2, last.height()), QPoint(last.width(), last.height())})
            EXPECT_FALSE(isRed(upright.pixel(corner)));
        EXPECT_EQ(metadataOf(result).exif.at("Exif.Image.Orientation"), "1");
    }
}

}  // namespace
