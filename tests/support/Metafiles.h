#pragma once

// Metafiles made by the tests: an enhanced metafile and a placeable Windows
// metafile whose whole frame is one filled rectangle of one colour, so a
// drawn pixel tells whether the file was drawn; and ways to make them lie.
#include <QByteArray>
#include <QColor>
#include <QtEndian>
#include <cstdint>

namespace melvaro::test {

inline void putLe32(QByteArray& b, std::uint32_t v) {
    char raw[4];
    qToLittleEndian(v, raw);
    b.append(raw, 4);
}
inline void putLe16(QByteArray& b, std::uint16_t v) {
    char raw[2];
    qToLittleEndian(v, raw);
    b.append(raw, 2);
}
inline std::uint32_t colorRef(QColor c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) |
           (std::uint32_t(c.blue()) << 16);
}

// An EMF whose bounds are (0, 0, width - 1, height - 1) device pixels, filled
// by a rectangle in `colour` without an outline. `records` replaces the
// record count of the header when it is not 0.
inline QByteArray filledEmf(int width, int height, QColor colour, std::uint32_t records = 0) {
    QByteArray body;
    // EMR_CREATEBRUSHINDIRECT: object 1, a solid brush.
    putLe32(body, 39);
    putLe32(body, 24);
    putLe32(body, 1);
    putLe32(body, 0);
    putLe32(body, colorRef(colour));
    putLe32(body, 0);
    // EMR_SELECTOBJECT: the brush, then the stock null pen.
    for (std::uint32_t object : {1u, 0x80000008u}) {
        putLe32(body, 37);
        putLe32(body, 12);
        putLe32(body, object);
    }
    // EMR_RECTANGLE over the whole frame (the right and bottom edges are
    // outside the filled area, as in GDI).
    putLe32(body, 43);
    putLe32(body, 24);
    for (int v : {0, 0, width, height}) {
        putLe32(body, std::uint32_t(v));
    }
    // EMR_EOF
    QByteArray eof;
    putLe32(eof, 14);
    putLe32(eof, 20);
    putLe32(eof, 0);
    putLe32(eof, 16);
    putLe32(eof, 20);

    QByteArray b;
    putLe32(b, 1);                                // EMR_HEADER
    putLe32(b, 108);                              // record size
    for (int v : {0, 0, width - 1, height - 1}) { // bounds, device pixels
        putLe32(b, std::uint32_t(v));
    }
    // The frame in 0.01 mm at 96 pixels per inch.
    for (int v : {0, 0, (width - 1) * 2540 / 96, (height - 1) * 2540 / 96}) {
        putLe32(b, std::uint32_t(v));
    }
    putLe32(b, 0x464D4520); // " EMF"
    putLe32(b, 0x10000);    // version
    putLe32(b, std::uint32_t(108 + body.size() + eof.size()));
    putLe32(b, records != 0 ? records : 6);
    putLe16(b, 2); // handles: the brush and the reserved zero
    putLe16(b, 0);
    putLe32(b, 0); // description
    putLe32(b, 0);
    putLe32(b, 0);                         // palette entries
    for (int v : {1920, 1080, 508, 286}) { // reference device, pixels and mm
        putLe32(b, std::uint32_t(v));
    }
    putLe32(b, 0); // pixel format
    putLe32(b, 0);
    putLe32(b, 0); // OpenGL
    putLe32(b, 508000);
    putLe32(b, 286000);
    return b + body + eof;
}

// A placeable WMF whose box is (0, 0, width, height) logical units, window
// the same, filled by a rectangle in `colour` drawn with a null pen.
inline QByteArray filledWmf(int width, int height, QColor colour) {
    QByteArray records;
    auto record = [&records](std::uint16_t function, std::initializer_list<std::uint16_t> words) {
        putLe32(records, std::uint32_t(3 + words.size()));
        putLe16(records, function);
        for (std::uint16_t w : words) {
            putLe16(records, w);
        }
    };
    record(0x020B, {0, 0});                                        // SETWINDOWORG y, x
    record(0x020C, {std::uint16_t(height), std::uint16_t(width)}); // SETWINDOWEXT y, x
    const std::uint32_t ref = colorRef(colour);
    record(0x02FC, {0, std::uint16_t(ref & 0xFFFF), std::uint16_t(ref >> 16), 0}); // brush
    record(0x02FA, {5, 0, 0, 0, 0});                                               // PS_NULL pen
    record(0x012D, {0});                                                 // select the brush
    record(0x012D, {1});                                                 // select the pen
    record(0x041B, {std::uint16_t(height), std::uint16_t(width), 0, 0}); // RECTANGLE b, r, t, l
    record(0x0000, {});                                                  // EOF

    QByteArray b;
    putLe32(b, 0x9AC6CDD7);
    putLe16(b, 0);
    for (int v : {0, 0, width, height}) {
        putLe16(b, std::uint16_t(v));
    }
    putLe16(b, 96); // units per inch: one unit a pixel
    putLe32(b, 0);
    std::uint16_t checksum = 0;
    for (int i = 0; i < 20; i += 2) {
        checksum ^= qFromLittleEndian<std::uint16_t>(b.constData() + i);
    }
    putLe16(b, checksum);
    putLe16(b, 1); // memory metafile
    putLe16(b, 9); // header words
    putLe16(b, 0x300);
    putLe32(b, std::uint32_t(9 + records.size() / 2)); // size in words
    putLe16(b, 2);                                     // objects
    putLe32(b, 7);                                     // largest record, words
    putLe16(b, 0);
    return b + records;
}

} // namespace melvaro::test
