#pragma once

// JPEG fixtures: progressive files, and files whose header lies about their
// size, as a hostile picture does.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <cstdint>

namespace melvaro::test {

// The picture as a JPEG; progressive ones are written scan by scan.
inline QByteArray jpegBytes(const QImage& image, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

inline QByteArray jpegBytes(int width, int height, QColor colour, bool progressive) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return jpegBytes(image, progressive);
}

// The JPEG with the size in its frame header (baseline SOF0 or progressive
// SOF2) replaced; the scans stay those of the small picture.
inline QByteArray withJpegSize(QByteArray jpeg, std::uint16_t width, std::uint16_t height) {
    for (qsizetype at = 2; at + 9 <= jpeg.size(); ++at) {
        const auto marker = std::uint8_t(jpeg[at + 1]);
        if (std::uint8_t(jpeg[at]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    return {};
}

// The JPEG with an EXIF block carrying `thumbnail` (a JPEG of its own) and
// the orientation tag, as a camera writes it right after the start marker.
inline QByteArray withExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail,
                                    std::uint16_t orientation = 1) {
    QByteArray tiff("II*\0", 4);
    auto put16 = [&tiff](std::uint16_t v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto put32 = [&](std::uint32_t v) {
        put16(std::uint16_t(v & 0xFFFF));
        put16(std::uint16_t(v >> 16));
    };
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(1);
        if (type == 3) { // SHORT, left-aligned in the value field
            put16(std::uint16_t(value));
            put16(0);
        } else {
            put32(value);
        }
    };
    put32(8); // IFD0 right after the header
    put16(1);
    entry(0x0112, 3, orientation);
    put32(26); // IFD1, the thumbnail's
    put16(3);
    entry(0x0103, 3, 6);  // JPEG compression
    entry(0x0201, 4, 68); // where the thumbnail starts
    entry(0x0202, 4, std::uint32_t(thumbnail.size()));
    put32(0);
    tiff.append(thumbnail);
    QByteArray segment("\xFF\xE1", 2);
    const qsizetype length = 2 + 6 + tiff.size();
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    segment.append("Exif\0\0", 6).append(tiff);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace melvaro::test
