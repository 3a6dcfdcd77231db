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

} // namespace melvaro::test
