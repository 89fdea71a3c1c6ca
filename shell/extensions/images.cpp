/*
 * Answers the pages' picture calls: a JSON request is checked, turned into ImageOptions or a
 * Watermark, and handed to prepareImage or watermarkPreview, whose result goes back as JSON.
 * invoke queues a call on the pool and run does its work there, so two calls may be under way at
 * once. Checking stops at the first bad argument and reports it. The work folder ties the calls
 * together: the constructor empties it, prepare fills it, and release removes single files from
 * it.
 */
#include "extensions/images.hpp"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <tuple>

#include "extensions/image_prep.hpp"
#include "extensions/watermark_preview.hpp"
#include "extensions/call_reply.hpp"

namespace skiff::shell {
namespace {

// Prepared copies are large and short-lived: two at a time keep the machine usable.
constexpr int kWorkers = 2;

// A whole number from `min` to `max` under `name`; nullopt when absent or null.
std::expected<std::optional<int>, QString> wholeNumber(const QJsonObject& args, const char* name, int min, int max) {
    const QJsonValue value = args.value(QLatin1String(name));
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    // A value that is not a number becomes min - 1 and fails the range check: the string "12" with
    // a minimum of 1 reads as 0. The range is tested before the cast, so the cast cannot overflow;
    // 12.5 is refused because it differs from 12.
    const double number = value.toDouble(min - 1.0);
    if (number < min || number > max || number != static_cast<int>(number))
        return std::unexpected(
            QStringLiteral("\"%1\" must be a whole number from %2 to %3").arg(QLatin1String(name)).arg(min).arg(max));
    return static_cast<int>(number);
}

// One of `names` under `key`, answered as its index; `fallback` when absent.
std::expected<int, QString> choiceOf(const QJsonObject& args, const char* key, const QStringList& names, int fallback) {
    const QJsonValue value = args.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) return fallback;
    const int index = names.indexOf(value.toString());
    // toString gives an empty text for a value of another type, and an empty text can be one of
    // the names (heifAs has it at index 0), so the type is checked too: the number 5 must not pass
    // as "".
    if (!value.isString() || index < 0)
        return std::unexpected(QStringLiteral("\"%1\" must be one of: %2").arg(QLatin1String(key), names.join(QStringLiteral(", "))));
    return index;
}

std::expected<Watermark, QString> watermarkOf(const QJsonObject& args) {
    Watermark watermark;
    watermark.text = args.value("text").toString();
    watermark.picture = args.value("picture").toString();
    if (watermark.text.isEmpty() == watermark.picture.isEmpty())
        return std::unexpected(QStringLiteral("a watermark needs either \"text\" or \"picture\""));
    for (auto [name, field, min, max] : {std::tuple{"fontSize", &watermark.fontSize, 1, 2000}, std::tuple{"opacity", &watermark.opacity, 0, 100},
                                         std::tuple{"share", &watermark.share, 1, 100}, std::tuple{"margin", &watermark.margin, 0, 10'000},
                                         std::tuple{"minSize", &watermark.minSize, 0, 100'000}}) {
        const auto number = wholeNumber(args, name, min, max);
        if (!number) return std::unexpected(number.error());
        // The outer value says the number was valid, the inner one whether it was given; an absent
        // one leaves the default untouched.
        if (*number) *field = **number;
    }
    const QJsonValue colour = args.value("colour");
    if (!colour.isUndefined()) {
        watermark.colour = QColor::fromString(colour.toString());
        if (!colour.isString() || !watermark.colour.isValid())
            return std::unexpected(QStringLiteral("\"colour\" must be a colour such as #ffffff"));
    }
    // The index is cast to WatermarkPlace, so this list must keep the order of that enum's values;
    // 3, used when no place is given, is "bottom-right".
    const auto place = choiceOf(args, "place", {"top-left", "top-right", "bottom-left", "bottom-right", "centre"}, 3);
    if (!place) return std::unexpected(place.error());
    watermark.place = static_cast<WatermarkPlace>(*place);
    return watermark;
}


// In "data:image/png;base64,iVBO" the comma is at 21, so decoding starts at 22. Without a comma
// indexOf gives -1, mid(0) keeps the whole text, and the colon of "data:" then fails the decoding.
std::expected<QByteArray, QString> decodeContent(QString content) {
    // A data URL carries its Base64 after the first comma.
    if (content.startsWith(QStringLiteral("data:"))) content = content.mid(content.indexOf(u',') + 1);
    auto decoded = QByteArray::fromBase64Encoding(content.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::unexpected(QStringLiteral("\"content\" is not Base64"));
    return std::move(*decoded);
}

// Clipboard pictures are written out first, so the same steps apply to them as to files.
std::expected<QString, QString> writeContent(const QByteArray& bytes, const QString& folder) {
    QTemporaryFile file(folder + QStringLiteral("/XXXXXXXX.content"));
    // The file has to outlast this function, as prepareImage is given its path; prepare removes it
    // afterwards.
    file.setAutoRemove(false);
    // The flush is part of the check, since a full disk may show only when the buffered bytes are
    // written out.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
        return std::unexpected(QStringLiteral("the picture cannot be written to %1: %2").arg(folder, file.errorString()));
    return file.fileName();
}

QJsonValue errorOf(const PrepareFailure& failure) {
    // A default QSize is -1 x -1, which counts as empty, so failures without a size are answered
    // as plain text.
    if (failure.tooLarge.isEmpty()) return failure.message;
    return QJsonObject{{"message", failure.message},
                       {"tooLarge", QJsonObject{{"width", failure.tooLarge.width()}, {"height", failure.tooLarge.height()}}}};
}

QJsonObject answerOf(const PreparedImage& image, const QStringList& leftOut) {
    QJsonObject answer{{"path", image.path},
                       {"size", static_cast<double>(image.size)},
                       {"originalSize", static_cast<double>(image.originalSize)},
                       {"extension", image.extension},
                       {"mediaType", image.mediaType},
                       {"converted", image.converted}};
    if (!leftOut.isEmpty()) answer.insert("notApplied", QJsonArray::fromStringList(leftOut));
    return answer;
}

}  // namespace

std::expected<ImageOptions, QString> optionsOf(const QJsonObject& args) {
    ImageOptions options;
    const QJsonValue strip = args.value("stripMetadata");
    if (!strip.isUndefined() && !strip.isBool()) return std::unexpected(QStringLiteral("\"stripMetadata\" must be true or false"));
    options.stripMetadata = strip.toBool();
    for (auto [name, field] : {std::pair{"maxWidth", &options.maxWidth}, std::pair{"maxHeight", &options.maxHeight}}) {
        const auto number = wholeNumber(args, name, 0, 1'000'000);
        if (!number)
            return std::unexpected(QStringLiteral("\"%1\" must be a whole number of pixels, 0 for no limit").arg(QLatin1String(name)));
        *field = number->value_or(0);
    }
    for (auto [name, field] : {std::pair{"webpQuality", &options.webpQuality}, std::pair{"jpegQuality", &options.jpegQuality}}) {
        auto number = wholeNumber(args, name, 1, 100);
        if (!number) return std::unexpected(number.error());
        *field = *number;
    }
    const auto png = choiceOf(args, "pngCompression", {"none", "lossless", "palette"}, 0);
    if (!png) return std::unexpected(png.error());
    // The list above follows the order of PngCompression, so "palette" at index 2 becomes Palette;
    // a mode added to one must go in the same place in the other.
    options.png = static_cast<PngCompression>(*png);
    const auto heifAs = choiceOf(args, "heifAs", {"", "jpg", "webp"}, 0);
    if (!heifAs) return std::unexpected(heifAs.error());
    // This list repeats the names passed above and must stay in step with them, as only the index
    // comes back.
    options.heifAs = QStringList{"", "jpg", "webp"}[*heifAs];
    const QJsonValue watermark = args.value("watermark");
    if (watermark.isObject()) {
        auto parsed = watermarkOf(watermark.toObject());
        if (!parsed) return std::unexpected(parsed.error());
        options.watermark = std::move(*parsed);
    } else if (!watermark.isUndefined() && !watermark.isNull()) {
        return std::unexpected(QStringLiteral("\"watermark\" must be an object"));
    }
    return options;
}

QString Images::defaultFolder() {
    // In the user's own cache folder, not the shared temporary one, where
    // another account could make the folder first or put a link in its place.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

// The folder is deleted with all it holds before it is made again, so nothing else may keep files
// there. A failure is kept in folderError_: prepare then refuses every call, while preview, which
// needs no folder, still works.
Images::Images(const QString& folder, QObject* parent) : QObject(parent), folder_(folder) {
    workers_.setMaxThreadCount(kWorkers);
    // Qt's own check, behind the one made from the file's header before decoding.
    QImageReader::setAllocationLimit(kPictureBudgetMb);
    folder_.removeRecursively();
    if (!folder_.mkpath(QStringLiteral(".")) ||
        !QFile::setPermissions(folder_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        folderError_ = QStringLiteral("the folder for prepared pictures cannot be made: %1").arg(folder_.path());
}

// Jobs hold this object and read its folder members, so all of them, including those other users
// put on the shared pool, have to end while it is still whole.
Images::~Images() { workers_.waitForDone(); }

std::expected<QJsonValue, QJsonValue> Images::run(const QString& operation, const QString& argsJson) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(argsJson.toUtf8(), &parseError);
    // Text that does not parse gives a document without an object, so broken JSON and an array get
    // the same answer.
    if (!document.isObject()) return std::unexpected(QStringLiteral("%1 needs its arguments as a JSON object").arg(operation));
    if (operation == QStringLiteral("prepare")) return prepare(document.object());
    if (operation == QStringLiteral("preview")) {
        auto preview = previewOf(document.object());
        if (!preview) return std::unexpected(preview.error());
        return *preview;
    }
    if (operation == QStringLiteral("release")) {
        auto released = release(document.object());
        if (!released) return std::unexpected(released.error());
        return *released;
    }
    return std::unexpected(QStringLiteral("unknown images operation: %1").arg(operation));
}

std::expected<QJsonValue, QJsonValue> Images::prepare(const QJsonObject& args) {
    if (!folderError_.isEmpty()) return std::unexpected(folderError_);
    // The options are checked before pasted content is written, so a bad request leaves no file
    // behind.
    const auto options = optionsOf(args);
    if (!options) return std::unexpected(options.error());
    const QJsonValue path = args.value("path");
    const QJsonValue content = args.value("content");
    if (path.isString() == content.isString())
        return std::unexpected(QStringLiteral("prepare needs either \"path\" or \"content\", a string"));

    QString source = path.toString();
    if (content.isString()) {
        const auto bytes = decodeContent(content.toString());
        if (!bytes) return std::unexpected(bytes.error());
        const auto written = writeContent(*bytes, folder_.path());
        if (!written) return std::unexpected(written.error());
        source = *written;
    }
    // Two layers of result: the outer one fails for a refused picture, the inner one is empty when
    // the file goes as it is.
    const auto prepared = prepareImage(source, *options, folder_.path());
    // What an animation kept its frames without, read before a pasted picture's file goes.
    const QStringList leftOut = prepared ? optionsLeftOut(source, *options) : QStringList();
    if (content.isString()) QFile::remove(source);
    if (!prepared) return std::unexpected(errorOf(prepared.error()));
    if (!*prepared) return leftOut.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonObject{{"notApplied", QJsonArray::fromStringList(leftOut)}};
    return answerOf(**prepared, leftOut);
}

std::expected<QJsonValue, QString> Images::previewOf(const QJsonObject& args) {
    // A missing watermark, or one that is not an object, becomes an empty object, which
    // watermarkOf refuses for having neither text nor picture.
    const auto watermark = watermarkOf(args.value("watermark").toObject());
    if (!watermark) return std::unexpected(watermark.error());
    const auto jpeg = watermarkPreview(*watermark);
    if (!jpeg) return std::unexpected(jpeg.error());
    return QString(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg->toBase64()));
}

std::expected<QJsonValue, QString> Images::release(const QJsonObject& args) {
    const QJsonValue path = args.value("path");
    if (!path.isString()) return std::unexpected(QStringLiteral("release needs the argument \"path\", a string"));
    // Only the program's own copies: the pages never get to remove a user's file.
    const QFileInfo file(path.toString());
    // Canonical paths resolve links and ".." before the comparison: with the folder /c/images,
    // /c/images/../x.png has the parent /c and is refused. A file in a subfolder is refused too,
    // since its parent is not the folder itself.
    if (file.absoluteDir().canonicalPath() != folder_.canonicalPath() || file.isSymLink())
        return std::unexpected(QStringLiteral("not a prepared picture: %1").arg(path.toString()));
    // A copy that is already gone counts as released, so a second release of the same path
    // succeeds.
    if (file.exists() && !QFile::remove(file.absoluteFilePath()))
        return std::unexpected(QStringLiteral("the prepared picture cannot be removed: %1").arg(path.toString()));
    return QJsonValue(QJsonValue::Null);
}

void Images::invoke(int callId, const QString& operation, const QString& argsJson) {
    workers_.start([this, callId, operation, argsJson] { replyLater(this, callId, run(operation, argsJson)); });
}

}  // namespace skiff::shell
