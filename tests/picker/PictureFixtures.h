#pragma once

// Small pictures of every kind the preview names, made by the tests
// themselves: one colour each, so a drawn pixel tells whose it is.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtEndian>
#include <cstdint>

namespace melvaro::test {

inline QByteArray encodeWith(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QImage plainImage(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Qt reads GIF but does not write it: a one-colour GIF whose LZW stream
// restarts with a clear code every two pixels, so every code is 3 bits.
inline QByteArray gifBytes(int width, int height, QColor colour) {
    QByteArray out("GIF89a");
    auto put16 = [&out](int v) {
        out.append(char(v & 0xFF));
        out.append(char((v >> 8) & 0xFF));
    };
    put16(width);
    put16(height);
    out.append(char(0x81)); // global colour table of 4 entries
    out.append('\0');
    out.append('\0');
    const char table[12] = {
        char(colour.red()), char(colour.green()), char(colour.blue()), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.append(table, 12);
    out.append(char(0x2C));
    put16(0);
    put16(0);
    put16(width);
    put16(height);
    out.append('\0');
    out.append(char(2)); // minimum code size
    QByteArray data;
    std::uint32_t acc = 0;
    int bits = 0;
    auto putCode = [&](int code) {
        acc |= std::uint32_t(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    };
    const int pixels = width * height;
    for (int i = 0; i < pixels; i += 2) {
        putCode(4); // clear
        putCode(0);
        if (i + 1 < pixels) {
            putCode(0);
        }
    }
    putCode(5); // end of information
    if (bits > 0) {
        data.append(char(acc & 0xFF));
    }
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out.append(char(block.size()));
        out.append(block);
    }
    out.append('\0');
    out.append(char(0x3B));
    return out;
}

inline void appendLe32(QByteArray& b, std::uint32_t v) {
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}
inline void appendLe16(QByteArray& b, std::uint16_t v) {
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}

// An enhanced metafile: its header record with the given inclusive bounds,
// then the end-of-file record.
inline QByteArray emfBytes(int left, int top, int right, int bottom) {
    QByteArray b;
    appendLe32(b, 1);   // EMR_HEADER
    appendLe32(b, 108); // record size
    for (int v : {left, top, right, bottom}) {
        appendLe32(b, std::uint32_t(v));
    }
    for (int v : {0, 0, (right - left) * 26, (bottom - top) * 26}) { // frame, 0.01 mm
        appendLe32(b, std::uint32_t(v));
    }
    appendLe32(b, 0x464D4520); // " EMF"
    appendLe32(b, 0x10000);    // version
    appendLe32(b, 108 + 20);   // file size
    appendLe32(b, 2);          // records
    appendLe16(b, 1);          // handles
    appendLe16(b, 0);
    appendLe32(b, 0); // description
    appendLe32(b, 0);
    appendLe32(b, 0);                     // palette entries
    for (int v : {1280, 800, 338, 211}) { // device pixels and millimetres
        appendLe32(b, std::uint32_t(v));
    }
    appendLe32(b, 0); // pixel format
    appendLe32(b, 0);
    appendLe32(b, 0); // OpenGL
    appendLe32(b, 338000);
    appendLe32(b, 211000);
    // EMR_EOF
    appendLe32(b, 14);
    appendLe32(b, 20);
    appendLe32(b, 0);
    appendLe32(b, 16);
    appendLe32(b, 20);
    return b;
}

// A placeable Windows metafile with the given destination box (logical
// units at 1440 per inch), its header and the end record.
inline QByteArray wmfBytes(int left, int top, int right, int bottom) {
    QByteArray b;
    appendLe32(b, 0x9AC6CDD7);
    appendLe16(b, 0);
    for (int v : {left, top, right, bottom}) {
        appendLe16(b, std::uint16_t(v));
    }
    appendLe16(b, 1440);
    appendLe32(b, 0);
    std::uint16_t checksum = 0;
    for (int i = 0; i < 20; i += 2) {
        checksum ^= qFromLittleEndian<std::uint16_t>(b.constData() + i);
    }
    appendLe16(b, checksum);
    appendLe16(b, 1);             // memory metafile
    appendLe16(b, 9);             // header words
    appendLe16(b, 0x300);         // version
    appendLe32(b, 9 + 5 + 5 + 3); // size in words
    appendLe16(b, 0);             // objects
    appendLe32(b, 5);             // largest record
    appendLe16(b, 0);
    for (std::uint16_t function : {0x020B, 0x020C}) { // META_SETWINDOWORG, META_SETWINDOWEXT
        appendLe32(b, 5);
        appendLe16(b, function);
        appendLe16(b, std::uint16_t(function == 0x020B ? top : bottom - top));
        appendLe16(b, std::uint16_t(function == 0x020B ? left : right - left));
    }
    appendLe32(b, 3); // META_EOF
    appendLe16(b, 0);
    return b;
}

// A PNG whose header declares the given size and whose pixel data is empty.
inline QByteArray pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    QByteArray png = encodeWith(plainImage(1, 1, Qt::red), "PNG");
    // IHDR's width and height follow the 8-byte signature, length and type.
    char raw[4];
    qToBigEndian(width, raw);
    png.replace(16, 4, QByteArray(raw, 4));
    qToBigEndian(height, raw);
    png.replace(20, 4, QByteArray(raw, 4));
    // The chunk's CRC over type and data.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= std::uint8_t(png[i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    qToBigEndian(crc ^ 0xFFFFFFFFu, raw);
    png.replace(29, 4, QByteArray(raw, 4));
    png.truncate(33);
    // An empty IDAT and the IEND chunk, with their CRCs.
    png.append(QByteArray::fromHex("000000004944415435AF061E"));
    png.append(QByteArray::fromHex("0000000049454E44AE426082"));
    return png;
}

} // namespace melvaro::test
