// Pictures that would make a decoder take more memory or time than a picture
// may have: files whose structure lies are refused before any decoder sees
// them, huge pictures are refused for their size or decoded already scaled,
// and the process's peak memory (VmHWM) stays within the limit meanwhile.
// The fixtures are written here, row by row, so that making them costs little.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <functional>

#include <jpeglib.h>
#include <zlib.h>

#include "extensions/images.hpp"

using skiff::shell::Images;

namespace {

// Writes damaged or very large pictures, runs "prepare" of Images on them and measures how far
// resident memory rises meanwhile. peakGrowth wraps the one call under test, so making a fixture
// stays outside the measurement. The tests tell apart two refusals, a plain text for a damaged
// file and an object with the dimensions for one that is too large, and also cover large pictures
// that must still succeed. The measurement reads /proc and therefore needs Linux.
constexpr qint64 kMiB = 1 << 20;
// What a picture step may take, with room for the allocator's own slack.
constexpr qint64 kPeakLimit = 256 * kMiB + 32 * kMiB;

// Takes the number from a line such as "VmHWM:   1234 kB": the name is cut off, the blanks trimmed
// and the first word kept, here 1234. Answers -1 if the file cannot be read or has no such line.
qint64 statusKb(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// How far the process's resident memory rose above where it stood while `work` ran.
qint64 peakGrowth(const std::function<void()>& work) {
    QFile clear("/proc/self/clear_refs");  // "5" starts the peak again from the present
    EXPECT_TRUE(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
    // QFile holds the written byte in its buffer, so it is closing that makes the reset happen; it
    // must come before the first reading.
    clear.close();
    const qint64 before = statusKb("VmHWM:");
    work();
    // The field counts in units of 1024 bytes. Memory that the work freed again before it returned
    // still counts, since the mark does not go down by itself.
    return (statusKb("VmHWM:") - before) * 1024;
}

QByteArray bigEndian(quint32 value) {
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// Writes the given length whatever the data's real size, while the checksum is right for the bytes
// that are there. A fixture made with it lies in its length alone and cannot be refused for a bad
// checksum.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data, quint32 claimed) {
    const QByteArray typed = type + data;
    return bigEndian(claimed) + typed + bigEndian(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), typed.size()));
}
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) { return pngChunk(type, data, data.size()); }

const QByteArray kPngSignature("\x89PNG\r\n\x1A\n", 8);

QByteArray pngHeader(quint32 width, quint32 height) {
    // The explicit 5 matters: as a C string the bytes would end at the first zero.
    return pngChunk("IHDR", bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB
}

// A black RGB PNG, its rows deflated one at a time: 15000 x 15000 makes about 650 KB.
void writeBlackPng(const QString& path, int width, int height) {
    // An ASSERT in a helper leaves the helper and not the test that called it, so a test goes on
    // after a failure here.
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 9), Z_OK);
    // A zero filter byte and three zero bytes a pixel, so the same buffer serves for each row. At
    // 15000 x 15000 the rows come to about 675 MB, of which just the deflated result is kept.
    QByteArray row(1 + 3 * width, '\0'), out(1 << 16, '\0'), data;
    // One round more than there are rows: the last has no input and tells zlib to finish the
    // stream.
    for (int y = 0; y <= height; ++y) {
        zs.next_in = reinterpret_cast<Bytef*>(row.data());
        zs.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = uInt(out.size());
            deflate(&zs, flush);
            data.append(out.constData(), out.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPngSignature + pngHeader(width, height) + pngChunk("IDAT", data) + pngChunk("IEND", {}));
}

// A baseline JPEG whose red grows left to right and green top to bottom,
// written a row at a time with libjpeg.
void writeGradientJpeg(const QString& path, int width, int height) {
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The standard handler ends the process on an encoding error, so the calls below need no
    // checks of their own.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Picks its settings from the input colour space, which must therefore be set first; the
    // quality comes after, or the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One row is reused for the whole picture: 45,000 bytes at a width of 15000, where all 10000
    // rows would take 450 MB.
    std::vector<JSAMPLE> row(size_t(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            // Runs from 0 in the first column to exactly 255 in the last. Width and height must
            // both be at least 2, or the division is by zero.
            row[size_t(x) * 3] = JSAMPLE(qint64(x) * 255 / (width - 1));
            row[size_t(x) * 3 + 1] = JSAMPLE(qint64(y) * 255 / (height - 1));
            row[size_t(x) * 3 + 2] = 128;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes out what the compressor still holds, so it must come before the compressor is
    // destroyed and the file closed; libjpeg does not close the file itself.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

struct ImageLimitsTest : ::testing::Test {
    // Declared before the Images that uses it, so that the folder exists first and goes last.
    QTemporaryDir dir;
    Images images{dir.filePath("work")};

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        return path;
    }

    // Hands the error back as it is, without an expectation, because most tests here look into it.
    // The options are a copy, so adding the path leaves the shared table unchanged.
    std::expected<QJsonValue, QJsonValue> prepare(const QString& path, QJsonObject options) {
        options["path"] = path;
        return images.run("prepare", QString::fromUtf8(QJsonDocument(options).toJson()));
    }
};

struct Option {
    const char* what;
    QJsonObject options;
    // Matched against the file name's suffix, so a fixture's name decides which options it is
    // tried with.
    QStringList kinds;  // the pictures the option asks anything of
};

const QStringList kAllKinds = {"jpg", "png", "webp"};
const std::vector<Option> kEveryOption = {
    {"metadata removed", {{"stripMetadata", true}}, kAllKinds},
    {"scaled down", {{"maxWidth", 1920}, {"maxHeight", 1920}}, kAllKinds},
    {"converted to WebP", {{"webpQuality", 80}}, kAllKinds},
    {"compressed", {{"jpegQuality", 85}, {"pngCompression", "lossless"}}, {"jpg", "png"}},
    {"PNG reduced to a palette", {{"pngCompression", "palette"}}, {"png"}},
    {"watermarked", {{"watermark", QJsonObject{{"text", "Skiff"}}}}, kAllKinds},
};

TEST_F(ImageLimitsTest, FilesWhoseStructureLiesAreRefusedBeforeAnyDecoder) {
    const QByteArray tinyPicture = pngChunk("IDAT", QByteArray::fromHex("789c636000000000010001"));
    // Each file is wrong in one respect that shows from its structure alone. In the last, for
    // example, the outer size of 0x16 = 22 is right (4 + 8 + 10), but the chunk inside claims
    // 0x00ffffff bytes where 10 follow.
    const std::vector<std::pair<QString, QByteArray>> files = {
        // 1 KB whose text chunk claims 2,130,706,441 bytes: libpng allocated all of it.
        {"text-bomb.png", kPngSignature + pngHeader(16, 16) + pngChunk("tEXt", "Comment" + QByteArray(900, 'x'), 2130706441u) + tinyPicture},
        {"data-past-the-end.png", kPngSignature + pngHeader(16, 16) + pngChunk("IDAT", QByteArray(64, 'x'), 1u << 30)},
        {"no-header.png", kPngSignature + tinyPicture + pngChunk("IEND", {})},
        {"segment-past-the-end.jpg", QByteArray::fromHex("ffd8ffe1fff0") + QByteArray(100, '\0')},
        {"no-height.jpg", QByteArray::fromHex("ffd8ffc0000b08000000100100110000ffda")},
        {"riff-past-the-end.webp", "RIFF" + QByteArray::fromHex("ffffff7f") + "WEBPVP8X" + QByteArray::fromHex("0a000000") + QByteArray(10, '\0')},
        {"chunk-past-the-end.webp", "RIFF" + QByteArray::fromHex("16000000") + "WEBPVP8X" + QByteArray::fromHex("ffffff00") + QByteArray(10, '\0')},
    };
    for (const auto& [name, bytes] : files) {
        const QString path = file(name, bytes);
        for (const auto& [what, options, kinds] : kEveryOption) {
            // An option that asks nothing of this kind of picture gives no reason to look into the
            // file, so no refusal could be expected.
            if (!kinds.contains(QFileInfo(path).suffix())) continue;
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(name, QLatin1String(what)).toStdString());
            std::expected<QJsonValue, QJsonValue> out;
            const qint64 peak = peakGrowth([&] { out = prepare(path, options); });
            ASSERT_FALSE(out.has_value());
            // The wording after the colon is left open, as it differs with the damage.
            EXPECT_TRUE(out.error().toString().startsWith("the picture is damaged: ")) << out.error().toString().toStdString();
            // Tiny beside what the files claim, up to about 2 GB, so a buffer of that size that
            // was really filled would show.
            EXPECT_LT(peak, 16 * kMiB);
        }
    }
}

TEST_F(ImageLimitsTest, AHugePngIsRefusedForItsSizeAndItsMetadataStillGoes) {
    const QString huge = dir.filePath("huge.png");
    writeBlackPng(huge, 15000, 15000);
    // Makes sure that the picture is huge in pixels and not in bytes, so that a refusal cannot
    // come from the size of the file.
    ASSERT_LT(QFile(huge).size(), 1024 * 1024);
    // Needs no check of the kinds, since each option in the table applies to PNG.
    for (const auto& [what, options, kinds] : kEveryOption) {
        SCOPED_TRACE(what);
        std::expected<QJsonValue, QJsonValue> out;
        const qint64 peak = peakGrowth([&] { out = prepare(huge, options); });
        std::printf("[ peak     ] 15000 x 15000 PNG, %s: %lld MiB\n", what, peak / kMiB);
        // Holds for both outcomes. Decoded at four bytes a pixel the picture would take 900 MB, so
        // a refusal made after decoding would fail here.
        EXPECT_LT(peak, 16 * kMiB);
        if (options.contains("stripMetadata")) {
            // Nothing decoded: the file is copied and its metadata edited.
            ASSERT_TRUE(out.has_value()) << out.error().toString().toStdString();
            // The reader takes the size from the header, so the check does not decode the picture
            // either.
            EXPECT_EQ(QImageReader(out->toObject()["path"].toString()).size(), QSize(15000, 15000));
            continue;
        }
        ASSERT_FALSE(out.has_value());
        // Here the error is an object and not plain text: the numbers for a program to use and a
        // message to show.
        const QJsonObject refusal = out.error().toObject();
        EXPECT_EQ(refusal["tooLarge"].toObject(), (QJsonObject{{"width", 15000}, {"height", 15000}}));
        EXPECT_EQ(refusal["message"].toString(), "the picture is too large to prepare: 15000 x 15000 pixels");
    }
}

TEST_F(ImageLimitsTest, AHugeJpegIsDecodedAlreadyScaledWhenScalingIsOn) {
    const QString huge = dir.filePath("huge.jpg");
    // 150 million pixels, or 600 MB at four bytes each, far over the limit; the result must come
    // from a decode that is already reduced.
    writeGradientJpeg(huge, 15000, 10000);
    std::expected<QJsonValue, QJsonValue> scaled;
    const qint64 peak = peakGrowth([&] { scaled = prepare(huge, {{"maxWidth", 1920}, {"maxHeight", 1920}}); });
    std::printf("[ peak     ] 15000 x 10000 JPEG scaled down: %lld MiB\n", peak / kMiB);
    EXPECT_LT(peak, kPeakLimit);
    ASSERT_TRUE(scaled.has_value()) << scaled.error().toString().toStdString();
    const QImage result(scaled->toObject()["path"].toString());
    // The width decides: 15000 to 1920 is a factor of 0.128, and 10000 times that is 1280.
    EXPECT_EQ(result.size(), QSize(1920, 1280));
    // The gradients run as they did: no red at the left, full red at the right.
    EXPECT_LT(qRed(result.pixel(2, 2)), 40);
    // Column 1900 of 1920 should have a red of about 252. The bounds are wide because JPEG and
    // scaling both blur the values a little.
    EXPECT_GT(qRed(result.pixel(1900, 2)), 200);

    // At full size it would not fit.
    const auto converted = prepare(huge, {{"webpQuality", 80}});
    // The same file without scaling is refused, and the refusal names its original size, so what
    // decides is the size to be decoded and not the file.
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(converted.error()["tooLarge"].toObject(), (QJsonObject{{"width", 15000}, {"height", 10000}}));
}

TEST_F(ImageLimitsTest, ALargePhotoConvertsToWebPOrIsCompressedWithinTheLimit) {
    const QString photo = dir.filePath("photo.jpg");
    // At four bytes a pixel this is 192 MB, about 183 MiB. One such copy fits under the limit of
    // 288 MiB and two do not, so a step that keeps a second full copy fails here.
    writeGradientJpeg(photo, 8000, 6000);  // 48 megapixels
    for (const auto& [what, options] : std::vector<std::pair<const char*, QJsonObject>>{
             {"to WebP", {{"webpQuality", 80}}}, {"compressed and watermarked", {{"jpegQuality", 70}, {"watermark", QJsonObject{{"text", "Skiff"}}}}}}) {
        SCOPED_TRACE(what);
        std::expected<QJsonValue, QJsonValue> out;
        const qint64 peak = peakGrowth([&] { out = prepare(photo, options); });
        std::printf("[ peak     ] 8000 x 6000 JPEG %s: %lld MiB\n", what, peak / kMiB);
        EXPECT_LT(peak, kPeakLimit);
        ASSERT_TRUE(out.has_value()) << out.error().toString().toStdString();
        // Neither set of options scales, so the dimensions must come back unchanged.
        EXPECT_EQ(QImageReader(out->toObject()["path"].toString()).size(), QSize(8000, 6000));
    }
}

TEST_F(ImageLimitsTest, AScreenshotIsReducedToAPaletteWithinTheLimit) {
    const QString screenshot = dir.filePath("screenshot.png");
    // About 32 MiB at four bytes a pixel, which leaves the palette step room for working memory of
    // its own.
    writeBlackPng(screenshot, 3840, 2160);
    std::expected<QJsonValue, QJsonValue> out;
    const qint64 peak = peakGrowth([&] { out = prepare(screenshot, {{"pngCompression", "palette"}}); });
    std::printf("[ peak     ] 3840 x 2160 PNG to a palette: %lld MiB\n", peak / kMiB);
    EXPECT_LT(peak, kPeakLimit);
    ASSERT_TRUE(out.has_value()) << out.error().toString().toStdString();
}

}  // namespace
