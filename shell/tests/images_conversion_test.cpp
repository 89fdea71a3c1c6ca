// Pictures prepared for upload scaled to fit a box, upright, and converted to
// WebP at the chosen quality.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImageReader>

#include <map>
#include <vector>

#include "images_fixture.hpp"

using namespace skiff::fixtures;

namespace {

TEST_F(ImagesTest, ScalingFitsTheBoxUprightAndKeepsTheFormat) {
    const QString wide = picture("wide.png", busyPicture(400, 200), "png");
    const QString turned = picture("turned.jpg", busyPicture(400, 200), "jpg");
    addCameraMetadata(turned, 6);  // shows 200 wide, 400 high; the red corner at the top right
    struct Case {
        QString source;
        int maxWidth, maxHeight;
        QSize expected;
        const char* extension;
    };
    for (const Case& c : std::vector<Case>{
             {wide, 100, 100, {100, 50}, "png"},
             {wide, 0, 50, {100, 50}, "png"},
             {wide, 300, 0, {300, 150}, "png"},
             {wide, 1, 1000, {1, 1}, "png"},
             {turned, 100, 100, {50, 100}, "jpg"},
         }) {
        SCOPED_TRACE(QStringLiteral("%1 into %2x%3").arg(QFileInfo(c.source).fileName()).arg(c.maxWidth).arg(c.maxHeight).toStdString());
        const QJsonObject out = prepare({{"path", c.source}, {"maxWidth", c.maxWidth}, {"maxHeight", c.maxHeight}}).toObject();
        EXPECT_EQ(out["extension"].toString(), QString::fromLatin1(c.extension));
        QImageReader reader(out["path"].toString());
        reader.setAutoTransform(true);
        const QImage scaled = reader.read();
        ASSERT_EQ(scaled.size(), c.expected);
        if (c.source == turned) {
            // Turned in its pixels, so nothing may turn it again; the rest of its metadata stays.
            const Metadata kept = metadataOf(out["path"].toString());
            EXPECT_EQ(kept.exif.at("Exif.Image.Orientation"), "1");
            EXPECT_EQ(kept.exif.at("Exif.Image.Model"), "Model 7");
            const QSize last = c.expected - QSize(3, 3);
            EXPECT_TRUE(isRed(scaled.pixel(last.width(), 2)));
            for (QPoint corner : {QPoint(2, 2), QPoint(2, last.height()), QPoint(last.width(), last.height())})
                EXPECT_FALSE(isRed(scaled.pixel(corner)));
        }
    }
    // A 34-megapixel photo takes more memory than Qt lets a picture have unless told otherwise.
    QImage large(8200, 4100, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    const QString big = picture("large.jpg", large, "jpg");
    EXPECT_EQ(QImage(prepare({{"path", big}, {"maxWidth", 820}})["path"].toString()).size(), QSize(820, 410));

    // Already small enough, nothing else asked: the file goes as it is.
    EXPECT_TRUE(prepare({{"path", wide}, {"maxWidth", 400}, {"maxHeight", 400}}).isNull());
    EXPECT_EQ(workFiles().size(), 6);
}

TEST_F(ImagesTest, ConversionWritesWebPAtTheChosenQuality) {
    const QString source = picture("photo.jpg", busyPicture(300, 200), "jpg");
    addCameraMetadata(source);
    std::map<int, double> sizes;
    for (int quality : {10, 90}) {
        const QJsonObject out = prepare({{"path", source}, {"webpQuality", quality}, {"stripMetadata", true}}).toObject();
        const QByteArray webp = readAll(out["path"].toString());
        EXPECT_TRUE(webp.startsWith("RIFF") && webp.mid(8, 4) == "WEBP");
        EXPECT_TRUE(out["path"].toString().endsWith(".webp"));
        EXPECT_EQ(out["extension"].toString(), "webp");
        EXPECT_EQ(out["mediaType"].toString(), "image/webp");
        EXPECT_EQ(QImage(out["path"].toString()).size(), QSize(300, 200));
        EXPECT_TRUE(metadataOf(out["path"].toString()).exif.empty());
        sizes[quality] = out["size"].toDouble();
    }
    EXPECT_LT(sizes[10] * 1.5, sizes[90]);

    // Without stripping the converted picture keeps what the photo said.
    const QJsonObject kept = prepare({{"path", source}, {"webpQuality", 80}}).toObject();
    const Metadata metadata = metadataOf(kept["path"].toString());
    EXPECT_EQ(metadata.exif.at("Exif.GPSInfo.GPSLatitudeRef"), "N");
    EXPECT_EQ(metadata.xmp, 1);
}

TEST_F(ImagesTest, QualityHundredKeepsEveryPixel) {
    const QImage original = busyPicture(120, 80);
    const QString source = picture("drawing.png", original, "png");
    const QJsonObject out = prepare({{"path", source}, {"webpQuality", 100}}).toObject();
    const QImage decoded = QImage(out["path"].toString()).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), original.size());
    EXPECT_EQ(decoded, original.convertToFormat(QImage::Format_RGB32));
    // Lossy at 99 changes pixels of so busy a picture.
    const QJsonObject lossy = prepare({{"path", source}, {"webpQuality", 99}}).toObject();
    EXPECT_NE(QImage(lossy["path"].toString()).convertToFormat(QImage::Format_RGB32), decoded);
}

}  // namespace
