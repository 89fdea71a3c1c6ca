// Pictures made here with Qt and exiv2 for the tests of the options of
// pictures prepared for upload, and an Images extension over a work folder
// of its own.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "extensions/images.hpp"

namespace skiff::fixtures {

using shell::Images;

// Something like a photo: smooth gradients, soft edges and a little grain.
inline QImage photoLike(int width, int height) {
    // A new QImage holds uninitialised pixels, so the gradient below has to fill the whole of it.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, width, height);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(240, 190, 120));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 80, 40));
    // Centred on the bottom edge, so only the upper half shows: at 400 x 300 the centre is (133,
    // 300) and the top reaches y = 150.
    painter.drawEllipse(QPoint(width / 3, height), width / 2, height / 2);
    // The painter has to let go of the image before its pixels are changed directly.
    painter.end();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = image.pixel(x, y);
            // Computed from the position, so the same size gives the same picture in every run.
            // The result lies between -3 and 3: at (1, 0), 7919 % 7 is 2, so the grain is -1.
            const int grain = ((x * 7919 + y * 104729) % 7) - 3;
            // Without the clamp a channel of 255 plus 3 would wrap round to 2, a dark speck in a
            // bright area.
            image.setPixel(x, y, qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                                      std::clamp(qBlue(p) + grain, 0, 255)));
        }
    return image;
}

// Gives an empty string when the tag is absent, so a test can check that a tag was removed.
inline std::string exifOf(const QString& path, const char* key) {
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    const auto found = image->exifData().findKey(Exiv2::ExifKey(key));
    return found == image->exifData().end() ? std::string() : found->toString();
}

// Changes the file in place. The metadata is read first so that writing it back keeps the tags
// already there.
inline void setExif(const QString& path, int orientation) {
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    image->exifData()["Exif.Image.Make"] = "Skiffcam";
    // The cast makes exiv2 store an unsigned short, the type Exif defines for this tag.
    image->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    image->writeMetadata();
}

// Compares channel by channel and ignores alpha. The bound is exclusive: at 40, a red of 216 is
// near 255 but 215 is not.
inline bool near(QRgb pixel, QColor colour, int tolerance = 40) {
    return std::abs(qRed(pixel) - colour.red()) < tolerance && std::abs(qGreen(pixel) - colour.green()) < tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) < tolerance;
}

struct PictureOptionsTest : ::testing::Test {
    QTemporaryDir dir;
    // Members are initialised in the order declared: the folder, then the path in it, then the
    // extension that takes that path.
    QString work = dir.filePath("work");
    Images images{work};

    // Saves beside the work folder, not in it, so source pictures never show up in workFiles(). A
    // quality of -1 is Qt's default.
    QString picture(const QString& name, const QImage& image, const char* format, int quality = -1) {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format, quality));
        return path;
    }

    // For calls that should succeed: an error fails the test and gives null. Null can also be a
    // successful result, so it proves no failure by itself.
    QJsonValue prepare(QJsonObject args) {
        auto out = images.run("prepare", QString::fromUtf8(QJsonDocument(args).toJson()));
        EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().toString().toStdString());
        return out ? *out : QJsonValue();
    }

    QStringList workFiles() const { return QDir(work).entryList(QDir::Files); }
};

}  // namespace skiff::fixtures
