// Compression, watermark and HEIF conversion of pictures prepared for upload,
// against real files made here with Qt, exiv2 and heif-enc.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <cmath>
#include <cstring>

#include "extensions/images.hpp"

using skiff::shell::Images;

namespace {

// Something like a photo: smooth gradients, soft edges and a little grain.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(240, 190, 120));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 80, 40));
    painter.drawEllipse(QPoint(width / 3, height), width / 2, height / 2);
    painter.end();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = image.pixel(x, y);
            const int grain = ((x * 7919 + y * 104729) % 7) - 3;
            image.setPixel(x, y, qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                                      std::clamp(qBlue(p) + grain, 0, 255)));
        }
    return image;
}

// Something like a screenshot: flat areas, lines and text.
QImage screenshotLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 245));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(0, 0, width, 40, QColor(40, 60, 90));
    painter.fillRect(0, 40, 180, height - 40, QColor(225, 230, 238));
    for (int line = 0; line < 12; ++line) {
        painter.setPen(QColor(20 + line * 10, 30, 50));
        painter.drawText(200, 70 + line * 22, QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(line));
    }
    painter.setBrush(QColor(60, 140, 220));
    painter.drawRoundedRect(QRect(width - 160, height - 60, 140, 40), 8, 8);
    return image;
}

double psnr(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) sum += double(d) * d;
        }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string exifOf(const QString& path, const char* key) {
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    const auto found = image->exifData().findKey(Exiv2::ExifKey(key));
    return found == image->exifData().end() ? std::string() : found->toString();
}

void setExif(const QString& path, int orientation) {
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = "Skiffcam";
    image->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    image->writeMetadata();
}

bool near(QRgb pixel, QColor colour, int tolerance = 40) {
    return std::abs(qRed(pixel) - colour.red()) < tolerance && std::abs(qGreen(pixel) - colour.green()) < tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) < tolerance;
}

struct PictureOptionsTest : ::testing::Test {
    QTemporaryDir dir;
    QString work = dir.filePath("work");
    Images images{work};

    QString picture(const QString& name, const QImage& image, const char* format, int quality = -1) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, quality));
        return path;
    }

    QJsonValue prepare(QJsonObject args) {
        auto out = images.run("prepare", QString::fromUtf8(QJsonDocument(args).toJson()));
        EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().toString().toStdString());
        return out ? *out : QJsonValue();
    }

    QStringList workFiles() const { return QDir(work).entryList(QDir::Files); }
};

TEST_F(PictureOptionsTest, CompressedJpegIsSmallerAndCloseToTheOriginal) {
    const QString source = picture("photo.jpg", photoLike(800, 600), "jpg", 98);
    const QJsonObject out = prepare({{"path", source}, {"jpegQuality", 85}}).toObject();
    EXPECT_EQ(out["extension"].toString(), "jpg");
    EXPECT_LT(out["size"].toDouble(), 0.7 * out["originalSize"].toDouble());
    const QImage sent(out["path"].toString());
    ASSERT_EQ(sent.size(), QSize(800, 600));
    EXPECT_GT(psnr(sent, QImage(source)), 38.0);
}

TEST_F(PictureOptionsTest, LosslessPngKeepsEveryPixel) {
    QImage translucent = photoLike(300, 200).convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 300; ++x) translucent.setPixel(x, 10, qRgba(x % 256, 0, 0, x % 256));
    QImage deep = photoLike(300, 200).convertToFormat(QImage::Format_RGBA64);
    QImage indexed = screenshotLike(300, 200).convertToFormat(QImage::Format_Indexed8);
    struct Case {
        const char* name;
        QImage image;
        QImage::Format compared;
    };
    for (const Case& c : std::vector<Case>{{"rgb", photoLike(300, 200), QImage::Format_RGB32},
                                           {"alpha", translucent, QImage::Format_ARGB32},
                                           {"16 bits", deep, QImage::Format_RGBA64},
                                           {"palette", indexed, QImage::Format_ARGB32}}) {
        SCOPED_TRACE(c.name);
        // Qt's own writer at its fastest setting leaves room to gain.
        const QString source = picture(QStringLiteral("%1.png").arg(c.name), c.image, "png", 100);
        const QJsonValue out = prepare({{"path", source}, {"pngCompression", "lossless"}});
        const QString sent = out.isNull() ? source : out["path"].toString();
        if (!out.isNull()) EXPECT_LT(out["size"].toDouble(), out["originalSize"].toDouble());
        EXPECT_EQ(QImage(sent).convertToFormat(c.compared), QImage(source).convertToFormat(c.compared));
    }
    EXPECT_FALSE(prepare({{"path", dir.filePath("rgb.png")}, {"pngCompression", "lossless"}}).isNull());
}

TEST_F(PictureOptionsTest, CompressionNeverSendsABiggerFile) {
    // Already at a lower quality, or already written at the strongest setting.
    const QString lowJpeg = picture("low.jpg", photoLike(400, 300), "jpg", 40);
    const QString png = picture("first.png", photoLike(400, 300), "png", 100);
    const QString optimal = prepare({{"path", png}, {"pngCompression", "lossless"}})["path"].toString();
    setExif(lowJpeg, 1);
    struct Case {
        QString source;
        QJsonObject asked;
    };
    for (const Case& c : std::vector<Case>{{lowJpeg, {{"jpegQuality", 95}}}, {optimal, {{"pngCompression", "lossless"}}}}) {
        SCOPED_TRACE(c.source.toStdString());
        QJsonObject args = c.asked;
        args["path"] = c.source;
        EXPECT_TRUE(prepare(args).isNull());  // the original goes
        args["stripMetadata"] = true;
        const QJsonObject stripped = prepare(args).toObject();
        EXPECT_LE(stripped["size"].toDouble(), stripped["originalSize"].toDouble());
        EXPECT_EQ(exifOf(stripped["path"].toString(), "Exif.Image.Make"), "");
    }
    EXPECT_EQ(workFiles().size(), 3);  // the optimal PNG and the two stripped originals
}

TEST_F(PictureOptionsTest, PaletteReductionShrinksAScreenshot) {
    const QString source = picture("screenshot.png", screenshotLike(640, 400), "png");
    const QJsonObject out = prepare({{"path", source}, {"pngCompression", "palette"}}).toObject();
    EXPECT_EQ(out["extension"].toString(), "png");
    EXPECT_LT(out["size"].toDouble(), 0.6 * out["originalSize"].toDouble());
    const QImage sent(out["path"].toString());
    EXPECT_EQ(sent.format(), QImage::Format_Indexed8);
    EXPECT_GT(psnr(sent, QImage(source)), 30.0);
}

TEST_F(PictureOptionsTest, TheWatermarkLandsWhereChosenAndOnlyOnLargeEnoughPictures) {
    QImage solid(400, 300, QImage::Format_RGB32);
    solid.fill(QColor(40, 40, 40));
    const QString source = picture("solid.png", solid, "png");
    QImage mark(40, 20, QImage::Format_ARGB32);
    mark.fill(QColor(255, 0, 0));
    const QString markFile = picture("mark.png", mark, "png");
    // The watermark picture takes 10% of 400 pixels: 40 x 20, 10 pixels from the edges.
    const std::vector<std::pair<QString, QPoint>> places = {
        {"top-left", {30, 20}}, {"top-right", {370, 20}}, {"bottom-left", {30, 280}}, {"bottom-right", {370, 280}}, {"centre", {200, 150}}};
    for (const auto& [place, inside] : places) {
        SCOPED_TRACE(place.toStdString());
        const QJsonObject watermark{{"picture", markFile}, {"share", 10}, {"margin", 10}, {"place", place}, {"opacity", 100}};
        const QImage sent(prepare({{"path", source}, {"watermark", watermark}})["path"].toString());
        ASSERT_EQ(sent.size(), solid.size());
        for (const auto& [other, point] : places)
            EXPECT_EQ(near(sent.pixel(point), Qt::red), other == place) << other.toStdString();
    }
    const QJsonObject text{{"text", "Skiff"}, {"fontSize", 40}, {"colour", "#ffffff"}, {"opacity", 100}, {"place", "top-left"}, {"margin", 0}};
    const QImage written(prepare({{"path", source}, {"watermark", text}})["path"].toString());
    int white = 0;
    for (int y = 0; y < written.height(); ++y)
        for (int x = 0; x < written.width(); ++x)
            if (near(written.pixel(x, y), Qt::white, 60)) {
                ++white;
                EXPECT_TRUE(x < 200 && y < 80) << x << "," << y;
            }
    EXPECT_GT(white, 50);
    QJsonObject small = text;
    small["minSize"] = 301;  // the picture is 300 high
    EXPECT_TRUE(prepare({{"path", source}, {"watermark", small}}).isNull());
}

TEST_F(PictureOptionsTest, ThePreviewIsTheSamplePictureMarkedByTheSameCode) {
    const QJsonObject watermark{{"text", "Skiff"}, {"fontSize", 60}, {"colour", "#ff0000"}, {"opacity", 100}, {"place", "bottom-left"}};
    const auto out = images.run("preview", QString::fromUtf8(QJsonDocument(QJsonObject{{"watermark", watermark}}).toJson()));
    ASSERT_TRUE(out.has_value());
    const QString url = out->toString();
    ASSERT_TRUE(url.startsWith("data:image/jpeg;base64,"));
    const QImage preview = QImage::fromData(QByteArray::fromBase64(url.mid(url.indexOf(',') + 1).toLatin1()), "jpeg");
    ASSERT_EQ(preview.size(), QSize(1280, 800));
    int red = 0;
    for (int y = 700; y < 800; ++y)
        for (int x = 0; x < 300; ++x) red += near(preview.pixel(x, y), Qt::red, 60);
    EXPECT_GT(red, 100);
}

// The picture the phone fixtures hold, as stored: 120 x 80, red at the top left.
QImage storedPicture() {
    QImage stored(120, 80, QImage::Format_RGB32);
    stored.fill(QColor(20, 120, 200));
    QPainter(&stored).fillRect(0, 0, 30, 20, Qt::red);
    return stored;
}

// A HEIC or AVIF made by heif-enc from a JPEG whose EXIF says to turn it a
// quarter. heif-enc copies that EXIF but writes no rotation into the
// container, and HEIF readers go by the container alone: it shows unturned.
QString heifEncFixture(const QString& folder, const char* extension) {
    const QString jpeg = folder + "/source.jpg";
    storedPicture().save(jpeg, "jpg", 95);
    setExif(jpeg, 6);
    const QString out = folder + "/phone." + extension;
    QProcess encoder;
    encoder.start("heif-enc", {"-q", "90", jpeg, "-o", out});
    encoder.waitForFinished(60'000);
    EXPECT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();
    return out;
}

// A HEIC whose container turns it a quarter clockwise (its irot box), as a
// phone held upright writes it: written with libheif's encoder, since
// heif-enc cannot set the rotation.
QString rotatedHeic(const QString& folder) {
    const QImage stored = storedPicture().convertToFormat(QImage::Format_RGB888);
    heif_image* image = nullptr;
    EXPECT_EQ(heif_image_create(stored.width(), stored.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code, heif_error_Ok);
    heif_image_add_plane(image, heif_channel_interleaved, stored.width(), stored.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < stored.height(); ++y) std::memcpy(plane + y * stride, stored.constScanLine(y), size_t(stored.width()) * 3);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation_rotate_90_cw;
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code, heif_error_Ok);
    const QString out = folder + "/upright.heic";
    EXPECT_EQ(heif_context_write_to_file(context, out.toLocal8Bit().constData()).code, heif_error_Ok);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
    return out;
}

QImage shownAs(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

TEST_F(PictureOptionsTest, HeifArrivesAsJpegOrWebPAsItShows) {
    struct Case {
        QString source;
        const char* as;
        QSize size;
        QPoint red;  // where the red corner shows
    };
    for (const Case& c : std::vector<Case>{{heifEncFixture(dir.path(), "heic"), "jpg", {120, 80}, {5, 5}},
                                           {heifEncFixture(dir.path(), "avif"), "webp", {120, 80}, {5, 5}},
                                           {rotatedHeic(dir.path()), "jpg", {80, 120}, {75, 5}}}) {
        SCOPED_TRACE(c.source.toStdString());
        const QJsonObject out = prepare({{"path", c.source}, {"heifAs", c.as}}).toObject();
        EXPECT_EQ(out["extension"].toString(), c.as);
        EXPECT_EQ(out["mediaType"].toString(), QString(c.as) == "jpg" ? "image/jpeg" : "image/webp");
        const QImage sent = shownAs(out["path"].toString());
        ASSERT_EQ(sent.size(), c.size);
        for (QPoint corner : {QPoint(5, 5), QPoint(c.size.width() - 5, 5), QPoint(5, c.size.height() - 5)})
            EXPECT_EQ(near(sent.pixel(corner), Qt::red), corner == c.red) << corner.x() << "," << corner.y();
    }
    // Its metadata by the same rule as other pictures; the orientation now says upright.
    const QString heic = dir.filePath("phone.heic");
    const QString kept = prepare({{"path", heic}, {"heifAs", "jpg"}})["path"].toString();
    EXPECT_EQ(exifOf(kept, "Exif.Image.Make"), "Skiffcam");
    EXPECT_EQ(exifOf(kept, "Exif.Image.Orientation"), "1");
    const QString stripped = prepare({{"path", heic}, {"heifAs", "jpg"}, {"stripMetadata", true}})["path"].toString();
    EXPECT_EQ(exifOf(stripped, "Exif.Image.Make"), "");
    // Not asked to convert: the file goes as it is.
    EXPECT_TRUE(prepare({{"path", heic}, {"stripMetadata", true}}).isNull());
    // HEIF conversion alone, as by default, leaves other pictures unread, damaged or not.
    QFile damaged(dir.filePath("damaged.jpg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray::fromHex("ffd8ffe1fff0") + QByteArray(100, '\0'));
    damaged.close();
    EXPECT_TRUE(prepare({{"path", damaged.fileName()}, {"heifAs", "jpg"}}).isNull());
}

TEST_F(PictureOptionsTest, WrongOptionsAreErrorTexts) {
    const QString png = picture("ok.png", photoLike(10, 10), "png");
    for (const QJsonObject& args : std::vector<QJsonObject>{
             {{"jpegQuality", 0}},
             {{"pngCompression", "best"}},
             {{"heifAs", "png"}},
             {{"watermark", "Skiff"}},
             {{"watermark", QJsonObject{}}},
             {{"watermark", QJsonObject{{"text", "a"}, {"colour", "not a colour"}}}},
             {{"watermark", QJsonObject{{"text", "a"}, {"opacity", 101}}}},
             {{"watermark", QJsonObject{{"text", "a"}, {"place", "middle"}}}},
             {{"watermark", QJsonObject{{"picture", dir.filePath("missing.png")}}}},
         }) {
        QJsonObject with = args;
        with["path"] = png;
        SCOPED_TRACE(QJsonDocument(with).toJson(QJsonDocument::Compact).toStdString());
        const auto out = images.run("prepare", QString::fromUtf8(QJsonDocument(with).toJson()));
        ASSERT_FALSE(out.has_value());
        EXPECT_FALSE(out.error().toString().isEmpty());
    }
    EXPECT_TRUE(workFiles().isEmpty());
}

}  // namespace
