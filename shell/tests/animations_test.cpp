// Animated pictures through every picture option: an APNG, an animated WebP
// and a GIF of three frames, made here, either keep all their frames or go
// as they are, with the options left out named in the answer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <exiv2/exiv2.hpp>
#include <webp/encode.h>
#include <webp/mux.h>

#include "extensions/images.hpp"

using skiff::shell::Images;

namespace {

// Builds one animation in each of three formats, puts them in a temporary folder and hands them to
// the "prepare" command of Images as JSON, then judges the answer and the file it names. The
// generators share the size, colours and frame count below, so one set of expectations serves all
// formats. framesOf, canvasOf and hasExif read results back without going through Images, and a
// separate test checks the fixtures themselves. In the table test the pictures are tagged before
// the cases run, since each case compares against the tagged bytes.
constexpr int kWidth = 16;
// With the width this makes 4:3, so fitting into 8 x 8 must give 8 x 6; a square picture would not
// show whether the proportions were kept.
constexpr int kHeight = 12;
// One colour a frame. apng() and gif() count to kFrames while animatedWebP() walks this array, so
// the two must agree in length. The colours must differ too: libwebp folds a frame identical to
// the one before it into a longer frame.
const QRgb kFrameColours[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200)};
constexpr int kFrames = 3;

QByteArray bigEndian(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

// The CRC that PNG asks for at the end of a chunk: it starts from all ones, takes the bits lowest
// first and is inverted at the end.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Subtracting the low bit from zero makes a mask: a 1 gives 0xFFFFFFFF and lets the
        // polynomial through, a 0 gives 0 and leaves just the shift.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data; a decoder that checks
// either rejects the chunk if the two are mixed up.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// Filter byte 0 before each row of RGB pixels, deflated (qCompress adds a length before the zlib stream).
QByteArray pngRows(QRgb colour) {
    // Uncompressed this is 12 rows of 1 + 16 * 3 bytes, 588 in all; a decoder works out the same
    // number from the header, so rows and header must change together.
    QByteArray raw;
    for (int y = 0; y < kHeight; ++y) {
        raw.append('\0');
        for (int x = 0; x < kWidth; ++x) raw.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    }
    return qCompress(raw).mid(4);
}

// An APNG: acTL, then per frame fcTL and IDAT (the first, also the still picture) or fdAT.
QByteArray apng() {
    QByteArray ihdr = bigEndian(kWidth) + bigEndian(kHeight);
    // Bit depth 8 and colour type 2 (RGB), which is what pngRows writes, then the default
    // compression and filter methods and no interlacing.
    ihdr.append(QByteArray::fromHex("0802000000"));
    QByteArray out = QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", ihdr);
    // A play count of 0 means that the animation loops for ever.
    out += pngChunk("acTL", bigEndian(kFrames) + bigEndian(0));
    // fcTL and fdAT chunks draw from one running number, and IDAT has none. With three frames the
    // fcTLs get 0, 1 and 3 and the fdATs 2 and 4; a gap or repeat makes the animation invalid.
    quint32 sequence = 0;
    for (int i = 0; i < kFrames; ++i) {
        // Where the frame stands, then 10/100 s, no disposal, drawn over nothing.
        const QByteArray control = bigEndian(sequence++) + bigEndian(kWidth) + bigEndian(kHeight) + bigEndian(0) + bigEndian(0) +
                                   QByteArray::fromHex("000a00640000");
        out += pngChunk("fcTL", control);
        out += i == 0 ? pngChunk("IDAT", pngRows(kFrameColours[i])) : pngChunk("fdAT", bigEndian(sequence++) + pngRows(kFrameColours[i]));
    }
    return out + pngChunk("IEND", {});
}

// A GIF89a with a 4-colour table; each frame's pixels as LZW literals with a
// clear code after every two, so that every code stays 3 bits wide.
QByteArray gif() {
    QByteArray out("GIF89a");
    // Width and height, then the flags, the background index and the aspect ratio; the last two
    // stay zero.
    QByteArray screen(7, '\0');
    qToLittleEndian<quint16>(kWidth, screen.data());
    qToLittleEndian<quint16>(kHeight, screen.data() + 2);
    screen[4] = char(0x81);  // a global table of 4 colours
    out += screen;
    for (const QRgb colour : kFrameColours) out.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    // A fourth, black entry fills the table to the 12 bytes that the flags promise; without it the
    // decoder would take the next three bytes as a colour.
    out.append(3, '\0');
    // The looping extension with a count of 0, for ever. The timing test relies on it when it
    // expects an endless loop from the converted file.
    out += QByteArray::fromHex("21ff0b") + "NETSCAPE2.0" + QByteArray::fromHex("03010000") + QByteArray(1, '\0');
    for (int frame = 0; frame < kFrames; ++frame) {
        // The delay is little-endian in hundredths of a second, 0a 00 being 10. The still-GIF test
        // searches for these same seven bytes to find where a frame begins, so a change here must
        // be made there too.
        out += QByteArray::fromHex("21f904000a0000") + QByteArray(1, '\0');  // 10/100 s
        // Left and top stay zero, so each frame covers the whole screen, and zero flags mean no
        // colour table of its own and no interlacing.
        QByteArray descriptor(10, '\0');
        descriptor[0] = ',';
        qToLittleEndian<quint16>(kWidth, descriptor.data() + 5);
        qToLittleEndian<quint16>(kHeight, descriptor.data() + 7);
        out += descriptor;
        out.append(char(2));  // LZW code size
        // A code size of 2 makes 0 to 3 the colours, 4 the clear code and 5 the end code. The
        // stream opens with a clear.
        QList<int> codes{4};
        for (int i = 0; i < kWidth * kHeight; ++i) {
            // The frame number doubles as the index into the global table, whose colours stand in
            // the order of kFrameColours.
            codes << frame;
            // A decoder adds table entries from 6 upwards as it reads and goes to 4-bit codes once
            // the 3-bit ones run out. Clearing after two pixels stops it well before that.
            if (i % 2 == 1) codes << 4;
        }
        codes << 5;
        QByteArray packed;
        quint32 bits = 0;
        int held = 0;
        for (const int code : codes) {
            // Codes fill each byte from its lowest bit. For frame 1 the codes 4, 1, 1 give 4 + 8 +
            // 64 = 76, so the first byte is 0x4C and one bit is held over for the next.
            bits |= quint32(code) << held;
            held += 3;
            while (held >= 8) {
                packed.append(char(bits & 0xFF));
                bits >>= 8;
                held -= 8;
            }
        }
        // 192 pixels, 96 clears, the opening clear and the end code are 290 codes or 870 bits: 108
        // whole bytes and 6 bits, which go out here padded with zeros.
        if (held > 0) packed.append(char(bits & 0xFF));
        // Image data travels in blocks of at most 255 bytes, each led by its length, and a zero
        // length ends them. The 109 bytes of a frame fit in one block, so the loop matters for
        // larger pictures.
        for (qsizetype at = 0; at < packed.size(); at += 255) {
            const QByteArray block = packed.mid(at, 255);
            out.append(char(block.size())).append(block);
        }
        out.append('\0');
    }
    return out + ";";
}

// An animated WebP made with libwebp's own animation encoder, lossless.
QByteArray animatedWebP() {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (const QRgb colour : kFrameColours) {
        // This format lays the bytes out as four 8-bit channels, the layout that the RGBA import
        // below reads; bytesPerLine passes on whatever row length Qt chose.
        QImage frame(kWidth, kHeight, QImage::Format_RGBA8888);
        frame.fill(colour);
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Each picture must have the size given to the encoder as its canvas, or the frame is not
        // accepted.
        picture.width = kWidth;
        picture.height = kHeight;
        picture.use_argb = 1;
        WebPPictureImportRGBA(&picture, frame.constBits(), int(frame.bytesPerLine()));
        // The timestamp is when a frame starts, in milliseconds: 0, 100 and 200.
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null frame at 300 ends the animation and so gives the last frame its 100 ms; the encoder
    // learns a frame's duration from the start of the next.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    // The bytes are copied out before WebPDataClear frees them.
    QByteArray out(reinterpret_cast<const char*>(data.bytes), qsizetype(data.size));
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

// The frames a file holds: a PNG's fcTL chunks, a WebP's ANMF chunks, a GIF's as Qt counts them; 1 for a still picture.
int framesOf(const QByteArray& bytes) {
    int frames = 0;
    if (bytes.startsWith("\x89PNG")) {
        // Steps over the length, type and checksum (12 bytes) and the data. In apng() the first
        // chunk is IHDR with 13 bytes of data, so the walk goes from 8 to 33, where acTL starts.
        for (qsizetype at = 8; at + 8 <= bytes.size(); at += 12 + qFromBigEndian<quint32>(bytes.constData() + at))
            frames += bytes.mid(at + 4, 4) == "fcTL";
    } else if (bytes.startsWith("RIFF")) {
        for (qsizetype at = 12; at + 8 <= bytes.size();) {
            const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
            frames += bytes.mid(at, 4) == "ANMF";
            // RIFF pads an odd payload to an even length without counting the pad: a chunk of 5
            // bytes takes 8 + 5 + 1 = 14.
            at += 8 + length + (length & 1);
        }
    } else {
        QFile file(QDir::temp().filePath("skiff-frames.gif"));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        frames = QImageReader(file.fileName(), "gif").imageCount();
        file.remove();
    }
    // A still PNG or WebP counts 0 above and is raised to 1. Bytes in which no frame is found
    // answer 1 as well, so a 1 does not prove that the file is a picture.
    return std::max(frames, 1);
}

// A file that cannot be opened reads as empty, which then fails a test's comparison of its first
// four bytes.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool hasExif(const QString& path) {
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    return !image->exifData().empty();
}

// Members are built in order and destroyed in reverse, so the folder must stay declared before the
// Images that works inside it.
struct AnimationsTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<Images> images = std::make_unique<Images>(dir.filePath("work"));

    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile closes as it goes out of scope, which puts the buffered bytes on disk before
        // the caller uses the path.
        return file.fileName();
    }

    // Returns null both for a failed run and for a successful one that answers null; the
    // expectation inside is what tells them apart. A test that wants a failure has to call run
    // itself.
    QJsonValue prepare(QJsonObject args) {
        auto out = images->run("prepare", QString::fromUtf8(QJsonDocument(args).toJson()));
        EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().toString().toStdString());
        return out ? *out : QJsonValue();
    }
};

TEST_F(AnimationsTest, TheFixturesAreAnimationsThatQtShowsAsOneFrame) {
    for (const QByteArray& bytes : {apng(), animatedWebP(), gif()}) EXPECT_EQ(framesOf(bytes), kFrames);
    QImage first;
    // The first frame sits in IDAT, where an ordinary PNG keeps its picture, so a reader that
    // ignores the animation chunks still shows something.
    ASSERT_TRUE(first.loadFromData(apng(), "png"));
    EXPECT_EQ(first.size(), QSize(kWidth, kHeight));
}

// An animated WebP's canvas, from its VP8X chunk.
QSize canvasOf(const QByteArray& webp) {
    // VP8X keeps each side less one in three little-endian bytes. They follow the RIFF header
    // (12), the chunk header (8) and the flags (4), hence 24 and 27; a width of 16 is stored as
    // 15, 0, 0.
    const auto side = [&](int at) { return int(quint8(webp[at]) | quint8(webp[at + 1]) << 8 | quint8(webp[at + 2]) << 16) + 1; };
    return webp.mid(12, 4) == "VP8X" ? QSize(side(24), side(27)) : QSize();
}

TEST_F(AnimationsTest, EveryOptionKeepsEveryFrameOrLeavesTheAnimationAsItIs) {
    const QJsonObject watermark{{"text", "mark"}, {"minSize", 0}, {"fontSize", 6}};
    const QJsonObject scale{{"maxWidth", 8}, {"maxHeight", 8}};
    const QJsonObject webp{{"webpQuality", 60}};
    const QJsonObject strip{{"stripMetadata", true}};
    // What becomes of each animation: "copy" (the same file, its metadata
    // removed), "webp" (written anew as an animated WebP), or the option left out.
    struct Case {
        const char* picture;
        QJsonObject options;
        // Apart from "copy" and "rewritten", the word here is compared with the whole "notApplied"
        // list, so it must be spelled as the answer spells it.
        QString outcome;
    };
    // A GIF can be neither scaled nor stripped by itself, but once webpQuality is asked for it is
    // written anew, and then scaling and stripping must leave nothing in "notApplied".
    const std::vector<Case> cases = {
        {"moving.png", strip, "copy"},
        {"moving.png", scale, "scale"},
        {"moving.png", webp, "webp"},  // left out: no APNG is decoded frame by frame
        {"moving.png", {{"pngCompression", "palette"}}, "compress"},
        {"moving.png", {{"watermark", watermark}}, "watermark"},
        {"moving.webp", strip, "copy"},
        {"moving.webp", scale, "rewritten"},
        {"moving.webp", webp, "rewritten"},
        {"moving.webp", {{"watermark", watermark}}, "watermark"},
        {"moving.gif", strip, "stripMetadata"},
        {"moving.gif", scale, "scale"},  // no GIF is written
        {"moving.gif", webp, "rewritten"},
        {"moving.gif", {{"webpQuality", 60}, {"maxWidth", 8}, {"maxHeight", 8}, {"stripMetadata", true}}, "rewritten"},
        {"moving.gif", {{"watermark", watermark}}, "watermark"},
    };
    const std::map<QString, QByteArray> pictures = {{"moving.png", apng()}, {"moving.webp", animatedWebP()}, {"moving.gif", gif()}};
    std::map<QString, QString> paths;
    for (const auto& [name, bytes] : pictures) {
        paths[name] = write(name, bytes);
        // Exiv2 cannot write metadata into a GIF, so that picture goes untagged.
        if (name.endsWith(".gif")) continue;
        auto image = Exiv2::ImageFactory::open(paths[name].toStdString());
        image->readMetadata();
        // Without a tag to begin with, the later check that the metadata is gone would pass
        // whatever stripping did.
        image->exifData()["Exif.Image.Model"] = "Model 7";
        image->writeMetadata();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE((QString(c.picture) + " " + QJsonDocument(c.options).toJson(QJsonDocument::Compact)).toStdString());
        const QString path = paths[c.picture];
        const QByteArray original = readAll(path);
        QJsonObject asked = c.options;
        asked.insert("path", path);
        const QJsonValue answer = prepare(asked);
        // A null answer would mean that there was nothing to do, and it ends the whole test, not
        // just this case.
        ASSERT_TRUE(answer.isObject()) << "the option would change the picture: the answer says what became of it";
        const QJsonObject out = answer.toObject();
        const QStringList leftOut = out.value("notApplied").toVariant().toStringList();
        EXPECT_EQ(readAll(path), original) << "the original is never touched";
        if (c.outcome == "copy" || c.outcome == "rewritten") {
            ASSERT_TRUE(out.contains("path"));
            EXPECT_TRUE(leftOut.isEmpty()) << leftOut.join(", ").toStdString();
            const QByteArray sent = readAll(out.value("path").toString());
            EXPECT_EQ(framesOf(sent), kFrames);
            // A copy keeps the signature of its own format, while a rewritten picture must be a
            // WebP whatever it came from.
            EXPECT_EQ(sent.left(4), c.outcome == "copy" ? original.left(4) : QByteArray("RIFF"));
            if (c.outcome == "rewritten") {
                EXPECT_EQ(out.value("extension").toString(), "webp");
                // A WebP scaled or compressed again is still a WebP, so "converted" is true just
                // for the PNG and GIF sources.
                EXPECT_EQ(out.value("converted").toBool(), !QString(c.picture).endsWith(".webp"));
                EXPECT_EQ(canvasOf(sent), c.options.contains("maxWidth") ? QSize(8, 6) : QSize(kWidth, kHeight));
            }
            if (c.options.value("stripMetadata").toBool() && !QString(c.picture).endsWith(".gif"))
                EXPECT_FALSE(hasExif(out.value("path").toString()));
            // Each prepared file is handed back before the next case; the answer to that is not
            // checked.
            images->run("release", QString::fromUtf8(QJsonDocument(QJsonObject{{"path", out.value("path")}}).toJson()));
        } else {
            EXPECT_FALSE(out.contains("path")) << "the animation goes as it is";
            EXPECT_EQ(leftOut, QStringList{c.outcome});
        }
    }
}

TEST_F(AnimationsTest, AnAnimationRewrittenAsWebPKeepsItsFramesColoursAndTiming) {
    const QJsonObject out = prepare({{"path", write("moving.gif", gif())}, {"webpQuality", 100}}).toObject();
    QImageReader reader(out.value("path").toString(), "webp");
    ASSERT_TRUE(reader.supportsAnimation());
    for (const QRgb colour : kFrameColours) {
        const QImage frame = reader.read();
        ASSERT_FALSE(frame.isNull());
        // The colour is compared exactly, with no tolerance, so at quality 100 the conversion may
        // not shift it even by one step.
        EXPECT_EQ(frame.pixel(kWidth / 2, kHeight / 2), colour);
        EXPECT_EQ(reader.nextImageDelay(), 100);
    }
    EXPECT_EQ(reader.loopCount(), -1) << "the GIF loops for ever, and so does its copy";
}

TEST_F(AnimationsTest, APastedAnimationSaysTooWhatWasLeftOut) {
    const QJsonValue answer = prepare({{"content", QString::fromLatin1(gif().toBase64())}, {"maxWidth", 4}});
    EXPECT_EQ(answer.toObject().value("notApplied").toArray(), QJsonArray{"scale"});
    EXPECT_FALSE(answer.toObject().contains("path"));
}

TEST_F(AnimationsTest, AStillGifGoesAsItIsAndDamagedGifsAreRefused) {
    QByteArray still = gif();
    // Cut after the first frame: a GIF of one frame, its trailer added back.
    const qsizetype second = still.indexOf(QByteArray::fromHex("21f904000a0000"), still.indexOf(','));
    still = still.left(second) + ";";
    ASSERT_EQ(framesOf(still), 1);
    // Null is success with nothing to send instead, even though scaling and WebP were both asked
    // for.
    EXPECT_TRUE(prepare({{"path", write("still.gif", still)}, {"maxWidth", 4}, {"webpQuality", 50}}).isNull());
    // The header, colour table and looping extension take 6 + 7 + 12 + 19 = 44 bytes, so a cut at
    // 40 falls before any frame.
    const QString cut = write("cut.gif", gif().left(40));
    // Calls run directly, since prepare() would report the expected refusal as a test failure.
    const auto out = images->run("prepare", QString::fromUtf8(QJsonDocument(QJsonObject{{"path", cut}, {"maxWidth", 4}}).toJson()));
    ASSERT_FALSE(out.has_value());
    EXPECT_TRUE(out.error().toString().startsWith("the picture is damaged: ")) << out.error().toString().toStdString();
}

}  // namespace
