// HEIF pictures prepared for upload: converted to JPEG or WebP as they show,
// against files made here with heif-enc and libheif.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QProcess>

#include <libheif/heif.h>

#include <cstring>
#include <vector>

#include "picture_options_fixture.hpp"

using namespace skiff::fixtures;

namespace {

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

}  // namespace
