#include "extensions/image_metadata.hpp"

#include <exiv2/exiv2.hpp>

#include <mutex>

namespace skiff::shell {
namespace {

const char* const kOrientation = "Exif.Image.Orientation";

// exiv2's XMP toolkit keeps global state that is not safe to use from two
// threads at once; image work is short, so it simply takes turns.
std::mutex& exiv2Lock() {
    static std::mutex lock;
    static std::once_flag setup;
    std::call_once(setup, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF();  // HEIF and AVIF metadata, carried over when they are converted
    });
    return lock;
}

QString failure(const QString& what, const std::exception& e) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(e.what()));
}

}  // namespace

std::expected<int, QString> orientationOf(const QString& path) {
    std::scoped_lock guard(exiv2Lock());
    try {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        const auto orientation = image->exifData().findKey(Exiv2::ExifKey(kOrientation));
        if (orientation == image->exifData().end()) return 1;
        const long value = orientation->toLong();
        return value >= 1 && value <= 8 ? int(value) : 1;
    } catch (const std::exception& e) {
        return std::unexpected(failure(QStringLiteral("the metadata cannot be read"), e));
    }
}

std::expected<void, QString> stripMetadata(const QString& path) {
    std::scoped_lock guard(exiv2Lock());
    try {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        Exiv2::ExifData kept;
        const auto orientation = image->exifData().findKey(Exiv2::ExifKey(kOrientation));
        if (orientation != image->exifData().end() && orientation->toLong() > 1)
            kept[kOrientation] = static_cast<uint16_t>(orientation->toLong());
        // Not clearMetadata(): that drops the colour profile too, and colours would shift.
        image->clearExifData();
        image->clearXmpPacket();
        image->clearXmpData();
        image->clearIptcData();
        image->clearComment();
        if (!kept.empty()) image->setExifData(kept);
        image->writeMetadata();
        return {};
    } catch (const std::exception& e) {
        return std::unexpected(failure(QStringLiteral("the metadata cannot be removed"), e));
    }
}

std::expected<void, QString> copyMetadata(const QString& source, const QString& target) {
    std::scoped_lock guard(exiv2Lock());
    try {
        auto from = Exiv2::ImageFactory::open(source.toStdString());
        from->readMetadata();
        Exiv2::ExifData exif = from->exifData();
        if (exif.empty() && from->xmpData().empty() && from->iptcData().empty()) return {};
        const auto orientation = exif.findKey(Exiv2::ExifKey(kOrientation));
        if (orientation != exif.end()) exif[kOrientation] = static_cast<uint16_t>(1);
        // The old thumbnail shows the picture as it was, unturned and unscaled.
        Exiv2::ExifThumb(exif).erase();
        auto to = Exiv2::ImageFactory::open(target.toStdString());
        to->readMetadata();
        to->setExifData(exif);
        to->setXmpData(from->xmpData());
        to->setIptcData(from->iptcData());
        to->writeMetadata();
        return {};
    } catch (const std::exception& e) {
        return std::unexpected(failure(QStringLiteral("the metadata cannot be carried over"), e));
    }
}

}  // namespace skiff::shell
