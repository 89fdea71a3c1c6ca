// Compression of pictures prepared for upload: JPEG at a lower quality, PNG
// without loss or with a palette, and never a bigger file than the original.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

#include "picture_options_fixture.hpp"

using namespace skiff::fixtures;

namespace {

// Something like a screenshot: flat areas, lines and text.
QImage screenshotLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(245, 245, 245));
    QPainter painter(&image);
    // Smoothed edges add in-between shades to the flat colours, which gives palette reduction some
    // real work.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(0, 0, width, 40, QColor(40, 60, 90));
    painter.fillRect(0, 40, 180, height - 40, QColor(225, 230, 238));
    // Baselines run from 70 to 312 in steps of 22. In a picture 200 high only the first six, up to
    // 180, lie inside, and the painter clips the rest.
    for (int line = 0; line < 12; ++line) {
        painter.setPen(QColor(20 + line * 10, 30, 50));
        painter.drawText(200, 70 + line * 22, QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(line));
    }
    painter.setBrush(QColor(60, 140, 220));
    painter.drawRoundedRect(QRect(width - 160, height - 60, 140, 40), 8, 8);
    return image;
}

// Peak signal-to-noise ratio in decibels, where higher means closer: the squared differences are
// averaged over all pixels and three channels, then set against 255 squared. A difference of 1 in
// every channel gives a mean of 1 and about 48 dB. Alpha is ignored. The loops follow the size of
// the first picture, so callers must make sure that the second is no smaller.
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
    // Equal pictures would divide by zero, so they get 100, above any limit used here.
    return mse == 0 ? 100 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(PictureOptionsTest, CompressedJpegIsSmallerAndCloseToTheOriginal) {
    // Written at 98 so that going down to 85 has plenty to save.
    const QString source = picture("photo.jpg", photoLike(800, 600), "jpg", 98);
    const QJsonObject out = prepare({{"path", source}, {"jpegQuality", 85}}).toObject();
    EXPECT_EQ(out["extension"].toString(), "jpg");
    EXPECT_LT(out["size"].toDouble(), 0.7 * out["originalSize"].toDouble());
    const QImage sent(out["path"].toString());
    // Stops the test on a wrong size, because psnr reads both pictures by the same coordinates.
    ASSERT_EQ(sent.size(), QSize(800, 600));
    // Compared with the saved JPEG rather than the drawn picture, so only the loss added by
    // prepare counts. 38 dB means a typical error of about 3 levels out of 255.
    EXPECT_GT(psnr(sent, QImage(source)), 38.0);
}

TEST_F(PictureOptionsTest, LosslessPngKeepsEveryPixel) {
    QImage translucent = photoLike(300, 200).convertToFormat(QImage::Format_ARGB32);
    // One row runs through every alpha from 0 to 255, then starts again at x = 256, so a lost or
    // rounded alpha would show.
    for (int x = 0; x < 300; ++x) translucent.setPixel(x, 10, qRgba(x % 256, 0, 0, x % 256));
    QImage deep = photoLike(300, 200).convertToFormat(QImage::Format_RGBA64);
    QImage indexed = screenshotLike(300, 200).convertToFormat(QImage::Format_Indexed8);
    struct Case {
        const char* name;
        QImage image;
        // The format both pictures are converted to before comparing. It must hold what the case
        // is about: RGB32 would hide a lost alpha, and 8 bits a channel would hide a lost low
        // byte.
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
        // Null means that nothing smaller came out and the source itself is sent. The pixel check
        // below then compares the source with itself.
        const QString sent = out.isNull() ? source : out["path"].toString();
        if (!out.isNull()) EXPECT_LT(out["size"].toDouble(), out["originalSize"].toDouble());
        EXPECT_EQ(QImage(sent).convertToFormat(c.compared), QImage(source).convertToFormat(c.compared));
    }
    // Makes sure that at least the plain RGB file, written in the loop above, really is
    // compressed, since the loop also accepts null.
    EXPECT_FALSE(prepare({{"path", dir.filePath("rgb.png")}, {"pngCompression", "lossless"}}).isNull());
}

TEST_F(PictureOptionsTest, CompressionNeverSendsABiggerFile) {
    // Already at a lower quality, or already written at the strongest setting.
    const QString lowJpeg = picture("low.jpg", photoLike(400, 300), "jpg", 40);
    const QString png = picture("first.png", photoLike(400, 300), "png", 100);
    const QString optimal = prepare({{"path", png}, {"pngCompression", "lossless"}})["path"].toString();
    // Gives the JPEG metadata, so that the stripping below has something to remove.
    setExif(lowJpeg, 1);
    struct Case {
        QString source;
        QJsonObject asked;
    };
    // Quality 95 asked of a JPEG saved at 40 would only spend bytes on keeping its flaws, and the
    // second file has already been through the same lossless pass.
    for (const Case& c : std::vector<Case>{{lowJpeg, {{"jpegQuality", 95}}}, {optimal, {{"pngCompression", "lossless"}}}}) {
        SCOPED_TRACE(c.source.toStdString());
        QJsonObject args = c.asked;
        args["path"] = c.source;
        EXPECT_TRUE(prepare(args).isNull());  // the original goes
        // With stripping asked as well, sending the original is no longer an answer, so a file
        // must come back even though compression gains nothing.
        args["stripMetadata"] = true;
        const QJsonObject stripped = prepare(args).toObject();
        // Equal sizes are allowed because the PNG was given no metadata here and may have nothing
        // to lose.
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
    // Qt reads a palette PNG as Indexed8, so this shows that the colours were really reduced and
    // not just packed tighter.
    EXPECT_EQ(sent.format(), QImage::Format_Indexed8);
    // A palette holds at most 256 colours, so the limit is looser than for the JPEG: 30 dB is a
    // typical error of about 8 levels.
    EXPECT_GT(psnr(sent, QImage(source)), 30.0);
}

}  // namespace
