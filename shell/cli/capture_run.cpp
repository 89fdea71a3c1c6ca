/*
 * Gets a picture by one of three ways, then sends it through the same upload as files. A region or
 * screen named on the line is cut from frozen screens; otherwise the running Skiff is offered the
 * job, and if it does not take it the overlay opens in this process. The picture is saved as a PNG
 * in a work folder, and a callback given to runUpload names and prepares it once the settings are
 * known. Failures before the upload are told on standard error and end in status 2, a cancelled or
 * failed pick in status 1.
 */
#include "cli/capture_run.hpp"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QColor>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstdio>
#include <optional>

#include <fmt/format.h>

#include "capture/capture_keys.hpp"
#include "capture/capturer.hpp"
#include "capture/frozen_screens.hpp"
#include "cli/capture_name.hpp"
#include "cli/texts.hpp"
#include "cli/upload_run.hpp"
#include "extensions/image_prep.hpp"
#include "extensions/images.hpp"
#include "extensions/work_folder.hpp"
#include "instance/single_instance.hpp"

namespace skiff::cli {
namespace {

constexpr int kCannotStart = 2;
constexpr int kSomeFailed = 1;
using Json = contract::Json;

void complain(const std::string& text) {
    std::fputs((text + "\n").c_str(), stderr);
}

// The region or screen the line names, or the exit status when there is none.
std::expected<QImage, int> grabGiven(const CommandLine& line, const Texts& texts) {
    const auto screens = capture::freezeScreens();
    if (!screens) {
        complain(fmt::format(fmt::runtime(texts.captureFailed), screens.error().toStdString()));
        return std::unexpected(kCannotStart);
    }
    // Precondition: the line has a screen or a region. With a screen this block returns, so the
    // region can be read below without a test.
    if (line.screen) {
        if (*line.screen > screens->size()) {
            complain(fmt::format(fmt::runtime(texts.noSuchScreen), *line.screen, screens->size()));
            return std::unexpected(kCannotStart);
        }
        // Screens count from 1 on the line and from 0 in the list, so --screen 1 reads index 0.
        // The parser has already refused numbers below 1, which would wrap here.
        return (*screens)[*line.screen - 1].picture.convertToFormat(QImage::Format_RGB32);
    }
    const auto& [x, y, width, height] = *line.region;
    const QRect area(x, y, width, height);
    // A region that sticks out is clipped to the desktop first: on a single 1920x1080 screen at
    // 0,0 the region 1800,0,400,300 becomes 120 by 300. Only when no picture comes of it is the
    // region reported as outside.
    const QImage picture = capture::cutOut(*screens, area.intersected(capture::desktopArea(*screens)));
    if (picture.isNull()) {
        complain(fmt::format(fmt::runtime(texts.regionOutside), fmt::format("{},{},{},{}", x, y, width, height)));
        return std::unexpected(kCannotStart);
    }
    return picture;
}

// A region picked in this process's own overlay; nullopt when cancelled or failed.
std::optional<QImage> pickHere(const Texts& texts) {
    // The signals are connected before start(), as it may answer before it returns. Each handler
    // ends the loop, and only `captured` fills the picture, so cancelled and failed both come back
    // as nullopt after their message.
    capture::Capturer capturer;
    std::optional<QImage> picture;
    QEventLoop loop;
    QObject::connect(&capturer, &capture::Capturer::captured, &loop, [&](const QImage& taken) {
        picture = taken;
        loop.quit();
    });
    QObject::connect(&capturer, &capture::Capturer::cancelled, &loop, [&] {
        complain(std::string(texts.captureCancelled));
        loop.quit();
    });
    QObject::connect(&capturer, &capture::Capturer::failed, &loop, [&](const QString& reason) {
        complain(fmt::format(fmt::runtime(texts.captureFailed), reason.toStdString()));
        loop.quit();
    });
    capturer.start(capture::CaptureMode::Region);
    // When start() has already finished, its quit() came before the loop ran and would have no
    // effect; entering the loop then would wait forever.
    if (capturer.running()) loop.exec();
    return picture;
}

// The picture options the Images and Watermark settings ask for, as the
// pages ask the images extension for them, checked by the same reader.
shell::ImageOptions imageOptions(const Json& settings) {
    // The type is tested before the typed read, so a setting stored as something other than true
    // or false counts as off instead of throwing.
    const auto flag = [&](const char* name) { return settings.value(name, Json(false)).is_boolean() && settings.value(name, false); };
    const auto number = [&](const char* name, int low, int high, int fallback) {
        const Json value = settings.value(name, Json());
        // Out of range means the fallback, not the nearest limit: an imageJpegQuality of 0 gives
        // 85, not 1. The range is checked before get<int>, so a huge stored number is never
        // narrowed.
        return value.is_number_integer() && value >= low && value <= high ? value.get<int>() : fallback;
    };
    const auto text = [&](const char* name) {
        const Json value = settings.value(name, Json());
        return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    };
    // Options whose switch is off are left out of the object altogether, so their stored numbers
    // are not even looked at.
    QJsonObject args{{"stripMetadata", flag("imageStripMetadata")}};
    if (flag("imageScaleDown")) {
        args["maxWidth"] = number("imageMaxWidth", 1, 100'000, 1920);
        args["maxHeight"] = number("imageMaxHeight", 1, 100'000, 1920);
    }
    if (flag("imageConvertWebp")) args["webpQuality"] = number("imageWebpQuality", 1, 100, 80);
    if (flag("imageCompress")) {
        args["jpegQuality"] = number("imageJpegQuality", 1, 100, 85);
        args["pngCompression"] = text("imagePngMode") == u"palette" ? "palette" : "lossless";
    }
    const QString kind = text("watermarkKind");
    // Any other kind, or an empty text or picture, leaves the mark empty and the picture without a
    // watermark.
    const QString mark = kind == u"text" ? text("watermarkText") : kind == u"picture" ? text("watermarkPicture") : QString();
    if (!mark.isEmpty()) {
        const QString colour = text("watermarkColour");
        args["watermark"] = QJsonObject{
            {kind == u"text" ? "text" : "picture", mark},
            {"fontSize", number("watermarkFontSize", 1, 2000, 32)},
            {"colour", QColor::fromString(colour).isValid() ? colour : QStringLiteral("#ffffff")},
            {"opacity", number("watermarkOpacity", 0, 100, 60)},
            {"share", number("watermarkShare", 1, 100, 20)},
            {"place", text("watermarkPlace").isEmpty() ? QStringLiteral("bottom-right") : text("watermarkPlace")},
            {"margin", number("watermarkMargin", 0, 10'000, 16)},
            {"minSize", number("watermarkMinSize", 0, 100'000, 400)},
        };
    }
    // The watermark's colour and numbers are already replaced by defaults where they do not fit,
    // but its place and picture go in as stored, so the reader can still refuse them.
    if (auto options = shell::optionsOf(args)) return std::move(*options);
    // A stored value the reader refuses: the picture goes with what can be read of the plain options.
    args.remove("watermark");
    // The second try keeps the size limits and qualities. If that is refused too, default options
    // are used, so a bad setting does not stop the capture.
    args.remove("pngCompression");
    return shell::optionsOf(args).value_or(shell::ImageOptions{});
}

// The key with its extension replaced ("shots/a.png" -> "shots/a.webp").
std::string withExtension(const std::string& key, const QString& extension) {
    // A dot counts only in the last part of the key and not as its first character there:
    // "shots.v1/a" becomes "shots.v1/a.webp" and "shots/.a" becomes "shots/.a.webp".
    const std::size_t slash = key.rfind('/');
    const std::size_t dot = key.rfind('.');
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasDot ? key.substr(0, dot) : key) + "." + extension.toStdString();
}

}  // namespace

int runCapture(int argc, char** argv, const CommandLine& line) {
    QApplication app(argc, argv);
    const Texts& texts = textsFor(environmentLocale());
    // Read before the picture is taken, so the time in the key is that of the start of the
    // command, not of the end of the picking or of the upload.
    const QDateTime at = QDateTime::currentDateTime();
    std::optional<QImage> picture;
    if (line.region || line.screen) {
        auto given = grabGiven(line, texts);
        if (!given) return given.error();
        picture = *given;
    } else {
        // A bucket named here is this run's own choice, not the running Skiff's.
        if (line.bucket.empty()) {
            const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
            const instance::HandOver handOver{.action = instance::HandOver::Action::Capture, .paths = {}};
            // Only Taken ends the run here; after any other outcome this process opens its own
            // overlay.
            if (instance::handOver(dataFolder, handOver).outcome == instance::Delivery::Outcome::Taken) return 0;
        }
        picture = pickHere(texts);
        if (!picture) return kSomeFailed;
    }
    // Must outlive runUpload: the callback below reads the PNG from this folder and prepareImage
    // is given it to work in.
    shell::WorkFolder work(shell::Images::defaultFolder());
    const QString taken = work.path() + QStringLiteral("/capture.png");
    if (!picture->save(taken, "PNG")) {
        complain(fmt::format(fmt::runtime(texts.captureFailed), taken.toStdString()));
        return kCannotStart;
    }
    return runUpload(line, [&](const Json& settings) -> std::expected<std::vector<NamedFile>, std::string> {
        QFile file(taken);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const Json nameTemplate = settings.value("captureNameTemplate", Json());
        // The hash placeholders cover the PNG as captured, before scaling, conversion or
        // watermark. A template that is not text counts as empty and gives the default key.
        std::string key = captureKey(nameTemplate.is_string() ? nameTemplate.get<std::string>() : "", at, bytes);
        // A failed claim is only reported; the upload goes on under the key as first made.
        if (auto claimed = capture::claimCaptureKey(capture::captureKeysRecord(), key, at)) key = std::move(*claimed);
        else complain(fmt::format(fmt::runtime(texts.captureKeyUnclaimed), claimed.error().toStdString()));
        const auto prepared = shell::prepareImage(taken, imageOptions(settings), work.path());
        if (!prepared) return std::unexpected(fmt::format(fmt::runtime(texts.captureFailed), prepared.error().message.toStdString()));
        // Success without a value means there is no prepared file: the captured PNG goes out under
        // the key unchanged. Otherwise the key takes the prepared file's extension.
        if (!*prepared) return std::vector<NamedFile>{{taken.toStdString(), key}};
        return std::vector<NamedFile>{{(*prepared)->path.toStdString(), withExtension(key, (*prepared)->extension)}};
    });
}

}  // namespace skiff::cli
