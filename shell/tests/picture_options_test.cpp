// The options of pictures prepared for upload that cannot be used, refused
// with an error text before anything is written.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

#include "picture_options_fixture.hpp"

using namespace skiff::fixtures;

namespace {

// Runs "prepare" on one good picture with one unusable option at a time, and expects an error with
// a text each time. The path is valid in each case, so the refusal can only come from the option.
// It calls the extension directly, because the fixture's prepare() treats an error as a test
// failure.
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
    // Checked once after all the cases: a file left behind by one of them would still be here.
    EXPECT_TRUE(workFiles().isEmpty());
}

}  // namespace
