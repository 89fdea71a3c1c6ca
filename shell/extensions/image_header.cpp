/*
 * Reads a picture's size, and facts such as whether it is animated, from the file's structure
 * without decoding pixels. readPictureHeader opens the file and hands it to the walker for its
 * kind, which hops from block to block by the lengths stored there and reads only the few bytes it
 * needs. The walkers start behind the signature without looking at it, so the kind must already
 * match the content. A structure that does not hold together ends in damaged().
 */
#include "extensions/image_header.hpp"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace skiff::shell {
namespace {

std::unexpected<QString> damaged(const char* what) {
    return std::unexpected(QStringLiteral("the picture is damaged: %1").arg(QLatin1String(what)));
}

// These helpers do not check the range: `at` and the bytes after it must lie within `bytes`.
quint32 bigEndian32(const QByteArray& bytes, int at) { return qFromBigEndian<quint32>(bytes.constData() + at); }
quint16 bigEndian16(const QByteArray& bytes, int at) { return qFromBigEndian<quint16>(bytes.constData() + at); }
quint32 littleEndian32(const QByteArray& bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint32 littleEndian24(const QByteArray& bytes, int at) {
    // The casts to quint8 matter where char is signed: a byte of 0x80 or more would otherwise
    // spread its sign over the higher bits.
    return quint8(bytes[at]) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16;
}

// Exactly `count` bytes from `at`, or fewer when the file ends first.
QByteArray readAt(QFile& file, qint64 at, qint64 count) {
    // A failed seek looks the same as the end of the file, so callers need only check how many
    // bytes came back.
    if (!file.seek(at)) return {};
    return file.read(count);
}

// Every chunk's length is checked against the bytes left, so that libpng never
// allocates for a chunk the file does not hold.
std::expected<PictureHeader, QString> pngHeader(QFile& file) {
    const qint64 size = file.size();
    PictureHeader header;
    bool sawData = false;
    for (qint64 at = 8;;) {
        const QByteArray head = readAt(file, at, 8);
        if (head.size() < 8) {
            // A missing end chunk after the picture data: decoders cope.
            if (sawData) return header;
            return damaged("it ends before its picture data");
        }
        const quint32 length = bigEndian32(head, 0);
        const QByteArray type = head.mid(4);
        // The 12 bytes are the length, type and checksum fields, four each, which `length` does
        // not count. The header chunk at 8 with length 13 puts the next chunk at 8 + 13 + 12 = 33.
        // Widening to 64 bits first keeps the sum from wrapping.
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > size - at) return damaged("a chunk claims more bytes than the file holds");
        if (at == 8) {
            if (type != "IHDR" || length != 13) return damaged("it does not start with its header chunk");
            // The length check above has shown that these 13 bytes are in the file. Width and
            // height come first, then the bits per channel at offset 8.
            const QByteArray ihdr = readAt(file, at + 8, 13);
            const quint32 width = bigEndian32(ihdr, 0);
            const quint32 height = bigEndian32(ihdr, 4);
            if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
                return damaged("its header gives no valid size");
            header.size = QSize(int(width), int(height));
            // Qt keeps 16 bits a channel as 64-bit pixels.
            header.bytesPerPixel = quint8(ihdr[8]) == 16 ? 8 : 4;
        }
        if (type == "IDAT") sawData = true;
        // APNG: decoders that do not know it show the first frame alone.
        if (type == "acTL") header.animated = true;
        // This is the normal way out. A later acTL chunk still counts, because the walk goes on
        // past the picture data.
        if (type == "IEND") return sawData ? std::expected<PictureHeader, QString>(header) : damaged("it has no picture data");
        at += qint64(length) + 12;
    }
}

bool isFrameHeader(quint8 marker) {
    // SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The segments up to the frame header, each within the file.
std::expected<PictureHeader, QString> jpegHeader(QFile& file) {
    const qint64 size = file.size();
    for (qint64 at = 2;;) {
        const QByteArray mark = readAt(file, at, 2);
        if (mark.size() < 2 || quint8(mark[0]) != 0xFF) return damaged("its segments do not follow one another");
        const quint8 marker = quint8(mark[1]);
        if (marker == 0xFF) {  // fill byte before a marker
            // Moves one byte only, since the second 0xFF may itself begin the marker.
            ++at;
            continue;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // markers without a length
            at += 2;
            continue;
        }
        // After the scan starts (0xDA) compressed data follows, which cannot be walked by segment
        // lengths; 0xD9 ends the image.
        if (marker == 0xD9 || marker == 0xDA) return damaged("its picture data comes before its frame header");
        const QByteArray lengthBytes = readAt(file, at + 2, 2);
        if (lengthBytes.size() < 2) return damaged("it ends before its frame header");
        const quint16 length = bigEndian16(lengthBytes, 0);
        // The length counts its own two bytes but not the marker, hence the minimum of 2. A
        // segment at 2 with length 16 is followed by one at 2 + 2 + 16 = 20.
        if (length < 2 || length > size - at - 2) return damaged("a segment claims more bytes than the file holds");
        if (isFrameHeader(marker)) {
            const QByteArray frame = readAt(file, at + 4, length - 2);
            // The frame header holds the precision (1 byte), height (2), width (2) and number of
            // components (1), then three bytes for each component. Fewer than 6 bytes count as no
            // components, so the next line refuses them.
            const int components = frame.size() >= 6 ? quint8(frame[5]) : 0;
            if (components == 0 || frame.size() < 6 + 3 * components) return damaged("its frame header is cut short");
            const int height = bigEndian16(frame, 1);
            const int width = bigEndian16(frame, 3);
            if (width == 0 || height == 0) return damaged("its frame header gives no size");
            PictureHeader header;
            header.size = QSize(width, height);
            // The four progressive kinds of frame, with Huffman or arithmetic coding, alone or in
            // a hierarchy.
            header.progressiveJpeg = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            int maxH = 1, maxV = 1, blocks = 0;
            for (int c = 0; c < components; ++c) {
                // The second of a component's three bytes: horizontal sampling in the high four
                // bits, vertical in the low four.
                const quint8 sampling = quint8(frame[6 + 3 * c + 1]);
                maxH = std::max(maxH, sampling >> 4);
                maxV = std::max(maxV, sampling & 0x0F);
                blocks += (sampling >> 4) * (sampling & 0x0F);
            }
            // Average samples stored per pixel, all components together. Sampling of 0x22, 0x11,
            // 0x11 gives (4 + 1 + 1) / (2 * 2) = 1.5; three times 0x11 gives 3. The maxima start
            // at 1, so the divisor is never zero.
            header.samplesPerPixel = double(blocks) / (maxH * maxV);
            return header;
        }
        at += 2 + length;
    }
}

// The RIFF chunks, each within the file, and the size from the first one.
std::expected<PictureHeader, QString> webpHeader(QFile& file) {
    const QByteArray riff = readAt(file, 0, 12);
    // The RIFF length leaves out the first 8 bytes: a file of 1000 bytes stores 992. Bytes after
    // `end` are ignored.
    const qint64 end = 8 + qint64(littleEndian32(riff, 4));
    if (end > file.size()) return damaged("it claims more bytes than the file holds");
    PictureHeader header;
    for (qint64 at = 12; at + 8 <= end;) {
        const QByteArray head = readAt(file, at, 8);
        const qint64 length = littleEndian32(head, 4);
        // Subtracting from what is left, rather than adding to `at`, compares the length with the
        // room behind the chunk's own 8-byte head.
        if (length > end - at - 8) return damaged("a chunk claims more bytes than the file holds");
        if (at == 12) {
            const QByteArray type = head.left(4);
            // Ten bytes are enough for each of the three header kinds below.
            const QByteArray data = readAt(file, at + 8, std::min<qint64>(length, 10));
            if (type == "VP8X" && data.size() >= 10) {
                header.animated = (quint8(data[0]) & 0x02) != 0;
                // The canvas sides are stored less one, in 24 bits: the bytes 7F 07 00 are 1919,
                // so the side is 1920.
                header.size = QSize(int(littleEndian24(data, 4)) + 1, int(littleEndian24(data, 7)) + 1);
            } else if (type == "VP8 " && data.size() >= 10 && data.mid(3, 3) == "\x9D\x01\x2A") {
                // Width and height follow the 3-byte frame tag and the start code. The upper two
                // bits of each are a scaling hint, so only 14 bits are kept.
                header.size = QSize(qFromLittleEndian<quint16>(data.constData() + 6) & 0x3FFF,
                                    qFromLittleEndian<quint16>(data.constData() + 8) & 0x3FFF);
            } else if (type == "VP8L" && data.size() >= 5 && quint8(data[0]) == 0x2F) {
                // Behind the signature byte, two 14-bit fields hold width and height, each less
                // one: a field of 1023 means 1024.
                const quint32 bits = littleEndian32(data, 1);
                header.size = QSize(int(bits & 0x3FFF) + 1, int((bits >> 14) & 0x3FFF) + 1);
            }
        }
        // Animation chunks count even when the flag in VP8X is not set.
        if (head.startsWith("ANIM") || head.startsWith("ANMF")) header.animated = true;
        at += 8 + length + (length & 1);  // chunks are padded to an even length
    }
    // Also catches a first chunk of an unknown kind, which leaves the size unset, and a side of 0.
    if (header.size.isEmpty()) return damaged("it has no header that gives its size");
    return header;
}

// The blocks up to a second frame: sub-blocks are walked, not decoded.
std::expected<PictureHeader, QString> gifHeader(QFile& file) {
    const QByteArray screen = readAt(file, 6, 7);
    if (screen.size() < 7) return damaged("it ends before its screen descriptor");
    PictureHeader header;
    header.size = QSize(qFromLittleEndian<quint16>(screen.constData()), qFromLittleEndian<quint16>(screen.constData() + 2));
    if (header.size.isEmpty()) return damaged("its screen descriptor gives no size");
    // The top bit says whether a colour table follows, the low three bits its size. Flags of 0xF7
    // give 3 << 8 = 768 bytes, so the first block is at 13 + 768 = 781.
    const auto tableBytes = [](quint8 flags) { return (flags & 0x80) ? 3 << ((flags & 0x07) + 1) : 0; };
    qint64 at = 13 + tableBytes(quint8(screen[4]));
    // Data sub-blocks: a length byte, that many bytes, until a zero length.
    const auto skipSubBlocks = [&file](qint64 from) -> qint64 {
        for (;;) {
            const QByteArray length = readAt(file, from, 1);
            if (length.isEmpty()) return -1;
            // Moves on before testing for zero, so the offset returned lies behind the closing
            // byte. A length that leads past the end of the file makes the next read empty, which
            // gives -1.
            from += 1 + quint8(length[0]);
            if (quint8(length[0]) == 0) return from;
        }
    };
    int frames = 0;
    for (;;) {
        const QByteArray introducer = readAt(file, at, 1);
        // A missing trailer after a frame: decoders cope.
        if (introducer.isEmpty()) return frames > 0 ? std::expected<PictureHeader, QString>(header) : damaged("it has no frame");
        const quint8 kind = quint8(introducer[0]);
        if (kind == 0x3B) return frames > 0 ? std::expected<PictureHeader, QString>(header) : damaged("it has no frame");
        if (kind == 0x21) {
            // Skips the introducer and the label. Every extension continues in sub-blocks, so its
            // kind does not matter.
            at = skipSubBlocks(at + 2);
        } else if (kind == 0x2C) {
            const QByteArray descriptor = readAt(file, at + 1, 9);
            if (descriptor.size() < 9) return damaged("it ends inside a frame");
            // A second frame settles the answer, so the rest of the file is not walked.
            if (++frames > 1) {
                header.animated = true;
                return header;
            }
            // The 10 bytes are the introducer and the descriptor, followed by the frame's own
            // colour table if it has one. A frame at 781 without a table has its sub-blocks at 781
            // + 10 + 1 = 792.
            at = skipSubBlocks(at + 10 + tableBytes(quint8(descriptor[8])) + 1);  // after the LZW code size
        } else {
            return damaged("its blocks do not follow one another");
        }
        if (at < 0) return damaged("it ends inside a block");
    }
}

}  // namespace

std::expected<PictureHeader, QString> readPictureHeader(const QString& path, const QString& kind) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("the picture cannot be read: %1").arg(file.errorString()));
    if (kind == QStringLiteral("png")) return pngHeader(file);
    if (kind == QStringLiteral("jpg")) return jpegHeader(file);
    if (kind == QStringLiteral("gif")) return gifHeader(file);
    // Any kind not named above is read as WebP.
    return webpHeader(file);
}

}  // namespace skiff::shell
