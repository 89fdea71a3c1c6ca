// The watermark on pictures prepared for upload: a picture or a text where
// it was chosen, only on pictures large enough, and the Settings preview
// marked by the same code.
#include <gtest/gtest.h>

#include <QImage>

#include <utility>
#include <vector>

#include "picture_options_fixture.hpp"

using namespace skiff::fixtures;

namespace {

// Marks pictures through the Images extension and judges the result by the colour of its pixels.
// The first test sends a plain dark picture through "prepare" with a red picture mark, then with a
// white text, so that pixels of the mark cannot be mistaken for the background. The second decodes
// the data URL that "preview" returns and looks for the text's colour in the corner where it was
// put.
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
    // The points are the centres of the mark: at the top left 10 + 40 / 2 = 30 and 10 + 20 / 2 =
    // 20, at the bottom right 400 - 30 = 370 and 300 - 20 = 280. Each result is checked at all
    // five, so a mark that also appears elsewhere fails.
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
                // Near white means every channel above 195, which leaves out the darker blended
                // pixels at the edges of the letters.
                ++white;
                EXPECT_TRUE(x < 200 && y < 80) << x << "," << y;
            }
    EXPECT_GT(white, 50);
    QJsonObject small = text;
    // The width of 400 would pass, so this shows that the shorter side has to reach the minimum.
    // The null result means nothing was prepared, and is not an error.
    small["minSize"] = 301;  // the picture is 300 high
    EXPECT_TRUE(prepare({{"path", source}, {"watermark", small}}).isNull());
}

TEST_F(PictureOptionsTest, ThePreviewIsTheSamplePictureMarkedByTheSameCode) {
    const QJsonObject watermark{{"text", "Skiff"}, {"fontSize", 60}, {"colour", "#ff0000"}, {"opacity", 100}, {"place", "bottom-left"}};
    const auto out = images.run("preview", QString::fromUtf8(QJsonDocument(QJsonObject{{"watermark", watermark}}).toJson()));
    ASSERT_TRUE(out.has_value());
    const QString url = out->toString();
    ASSERT_TRUE(url.startsWith("data:image/jpeg;base64,"));
    // Only what follows the first comma is base64; the part before it names the type.
    const QImage preview = QImage::fromData(QByteArray::fromBase64(url.mid(url.indexOf(',') + 1).toLatin1()), "jpeg");
    ASSERT_EQ(preview.size(), QSize(1280, 800));
    int red = 0;
    // Only the bottom left corner is searched, and each near pixel adds 1. The wider tolerance
    // leaves room for JPEG changing the colours.
    for (int y = 700; y < 800; ++y)
        for (int x = 0; x < 300; ++x) red += near(preview.pixel(x, y), Qt::red, 60);
    EXPECT_GT(red, 100);
}

}  // namespace
