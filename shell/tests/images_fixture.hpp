// Pictures made here with Qt and exiv2 for the tests of pictures prepared
// for upload: busy pixels, a phone's metadata, and an Images extension over a
// work folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPainter>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <map>
#include <memory>
#include <string>

#include "extensions/images.hpp"

namespace skiff::fixtures {

using shell::Images;

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture with detail everywhere, so that encoders and qualities differ.
inline QImage busyPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y * 3) % 256, (x * x + y * 5) % 256, ((x ^ y) * 11) % 256));
    // A red corner shows where the top left ends up.
    QPainter(&image).fillRect(0, 0, width / 4, height / 4, Qt::red);
    return image;
}

inline bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

struct Metadata {
    std::map<std::string, std::string> exif;
    int xmp = 0;
    int iptc = 0;
};

inline Metadata metadataOf(const QString& path) {
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Metadata out;
    for (const auto& datum : image->exifData()) out.exif[datum.key()] = datum.toString();
    out.xmp = static_cast<int>(image->xmpData().count());
    out.iptc = static_cast<int>(image->iptcData().count());
    return out;
}

inline void setRational(Exiv2::ExifData& exif, const char* key, const char* text) {
    auto value = Exiv2::Value::create(Exiv2::unsignedRational);
    value->read(text);
    exif.add(Exiv2::ExifKey(key), value.get());
}

// What a phone puts in a photo: where, with what, and which way up.
inline void addCameraMetadata(const QString& path, int orientation = 0) {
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

}  // namespace skiff::fixtures
