// Pictures prepared for upload, against real files made here with Qt and
// exiv2: metadata removed without touching the compressed picture, scaling,
// conversion to WebP, files left as they are, and the work folder's rules.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include "extensions/images.hpp"

using skiff::shell::Images;

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture with detail everywhere, so that encoders and qualities differ.
QImage busyPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x + y * 5) % 256, ((x ^ y) * 11) % 256));
    // A red corner shows where the top left ends up.
    QPainter(&image).fillRect(0, 0, width / 4, height / 4, Qt::red);
    return image;
}

bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

struct Metadata {
    std::map<std::string, std::string> exif;
    int xmp = 0;
    int iptc = 0;
};

Metadata metadataOf(const QString& path) {
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Metadata out;
    for (const auto& datum : image->exifData()) out.exif[datum.key()] = datum.toString();
    out.xmp = static_cast<int>(image->xmpData().count());
    out.iptc = static_cast<int>(image->iptcData().count());
    return out;
}

void setRational(Exiv2::ExifData& exif, const char* key, const char* text) {
    auto value = Exiv2::Value::create(Exiv2::unsignedRational);
    value->read(text);
    exif.add(Exiv2::ExifKey(key), value.get());
}

// What a phone puts in a photo: where, with what, and which way up.
void addCameraMetadata(const QString& path, int orientation = 0) {
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Skiffcam";
    exif["Exif.Image.Model"] = "Model 7";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    setRational(exif, "Exif.GPSInfo.GPSLatitude", "47/1 22/1 1234/100");
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    setRational(exif, "Exif.GPSInfo.GPSLongitude", "8/1 32/1 5678/100");
    if (orientation) exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    image->xmpData()["Xmp.dc.creator"] = "Someone";
    image->iptcData()["Iptc.Application2.City"] = "Zurich";
    image->writeMetadata();
}

// A JPEG's compressed picture: everything from the first start-of-scan marker on.
QByteArray scanData(const QByteArray& jpeg) {
    const qsizetype start = jpeg.indexOf(QByteArrayLiteral("\xFF\xDA"));
    return start < 0 ? QByteArray() : jpeg.mid(start);
}

struct ImagesTest : ::testing::Test {
    QTemporaryDir dir;
    QString work = dir.filePath("work");
    std::unique_ptr<Images> images = std::make_unique<Images>(work);

    QString picture(const QString& name, const QImage& image, const char* format, int quality = 92) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, quality));
        return path;
    }

    QJsonValue prepare(QJsonObject args) {
        auto out = images->run("prepare", QString::fromUtf8(QJsonDocument(args).toJson()));
        EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().toString().toStdString());
        return out ? *out : QJsonValue();
    }

    QStringList workFiles() const { return QDir(work).entryList(QDir::Files); }
};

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

TEST_F(ImagesTest, ClipboardContentIsPreparedLikeAFile) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    busyPicture(400, 200).save(&buffer, "PNG");
    for (const QString& content : {QString::fromLatin1(png.toBase64()), "data:image/png;base64," + QString::fromLatin1(png.toBase64())}) {
        const QJsonObject out = prepare({{"content", content}, {"maxWidth", 100}}).toObject();
        EXPECT_EQ(QImage(out["path"].toString()).size(), QSize(100, 50));
        EXPECT_EQ(out["originalSize"].toDouble(), static_cast<double>(png.size()));
    }
    // Only the results stay in the folder, not the decoded content.
    EXPECT_EQ(workFiles().size(), 2);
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
        EXPECT_TRUE(prepare({{"path", path}, {"stripMetadata", true}, {"maxWidth", 5}, {"webpQuality", 50}}).isNull());
    }
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(ImagesTest, FailuresAreErrorTextsAndLeaveNothingBehind) {
    const QString damaged = dir.filePath("damaged.jpg");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40, '\0'));
    file.close();
    const QString png = picture("ok.png", busyPicture(10, 10), "png");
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
        const auto out = images->run(operation, QString::fromUtf8(QJsonDocument(args).toJson()));
        ASSERT_FALSE(out.has_value());
        EXPECT_FALSE(out.error().toString().isEmpty());
    }
    EXPECT_TRUE(QFile::exists(png));
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(ImagesTest, ReleaseRemovesACopyAndAStartEmptiesTheFolder) {
    const QString source = picture("photo.png", busyPicture(40, 40), "png");
    const QString first = prepare({{"path", source}, {"maxWidth", 10}})["path"].toString();
    const QString second = prepare({{"path", source}, {"maxWidth", 20}})["path"].toString();
    ASSERT_NE(first, second);
    ASSERT_TRUE(images->run("release", QJsonDocument(QJsonObject{{"path", first}}).toJson()).has_value());
    EXPECT_FALSE(QFile::exists(first));
    // Released twice (a report repeated): nothing left to do, no error.
    EXPECT_TRUE(images->run("release", QJsonDocument(QJsonObject{{"path", first}}).toJson()).has_value());
    EXPECT_TRUE(QFile::exists(second));

    images = std::make_unique<Images>(work);
    EXPECT_TRUE(workFiles().isEmpty());
    EXPECT_EQ(QFileInfo(work).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_TRUE(QFile::exists(source));
}

TEST_F(ImagesTest, InvokeAnswersFromAWorkerThroughReplied) {
    const QString source = picture("photo.png", busyPicture(400, 200), "png");
    std::vector<std::tuple<int, bool, QString>> replies;
    QObject::connect(images.get(), &Images::replied,
                     [&](int id, bool ok, const QString& json) { replies.emplace_back(id, ok, json); });
    images->invoke(7, "prepare", QJsonDocument(QJsonObject{{"path", source}, {"maxHeight", 20}}).toJson());
    images->invoke(8, "prepare", "{}");
    EXPECT_TRUE(replies.empty());
    QElapsedTimer timer;
    timer.start();
    while (replies.size() < 2 && timer.elapsed() < 20000) QCoreApplication::processEvents();
    ASSERT_EQ(replies.size(), 2u);
    std::sort(replies.begin(), replies.end());
    EXPECT_TRUE(std::get<1>(replies[0]));
    EXPECT_EQ(QImage(QJsonDocument::fromJson(std::get<2>(replies[0]).toUtf8())["path"].toString()).size(), QSize(40, 20));
    EXPECT_FALSE(std::get<1>(replies[1]));
}

}  // namespace
