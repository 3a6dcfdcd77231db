// The shared JPEG decoder: scaled decodes from memory and from a reader
// that hands out pieces of any size, and files it refuses or finds cut
// short.
#include "shared/JpegDecoder.h"
#include "support/Jpegs.h"
#include "support/LibJpeg.h"

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace melvaro;

namespace {

const QColor kColour(0x20, 0x80, 0x40);

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12 &&
           std::abs(a.blue() - b.blue()) <= 12;
}

// Everything the decoder gives, as RGB32; null when a step fails.
QImage decodeAll(JpegDecoder& decoder, int denominator) {
    if (!decoder.readHeader()) {
        return {};
    }
    const std::optional<QSize> size = decoder.startFastRgb32(denominator);
    if (!size) {
        return {};
    }
    QImage image(*size, QImage::Format_RGB32);
    return decoder.readRows(image.bits(), image.bytesPerLine()) ? image : QImage();
}

// A reader over the bytes, like a file's.
JpegDecoder::Reader readerOf(const QByteArray& bytes) {
    return [bytes, at = qint64(0)](std::uint8_t* into, qint64 room) mutable {
        const qint64 n = std::min(room, bytes.size() - at);
        std::memcpy(into, bytes.constData() + at, std::size_t(n));
        at += n;
        return n;
    };
}

} // namespace

class JpegDecoderTest : public QObject {
    Q_OBJECT

private slots:
    void scaled_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<int>("piece"); // the input's pieces; 0: all in memory
        QTest::addColumn<QSize>("size");
        const QByteArray baseline = test::jpegBytes(300, 200, kColour, false);
        QTest::newRow("natural size") << baseline << 1 << 0 << QSize(300, 200);
        QTest::newRow("a half") << baseline << 2 << 0 << QSize(150, 100);
        QTest::newRow("an eighth, rounded up") << baseline << 8 << 0 << QSize(38, 25);
        QTest::newRow("read in pieces of 7 bytes") << baseline << 4 << 7 << QSize(75, 50);
        QTest::newRow("progressive, in large pieces")
            << test::jpegBytes(300, 200, kColour, true) << 2 << (1 << 20) << QSize(150, 100);
        QTest::newRow("a scan per component")
            << test::libjpegBytes({300, 200, JCS_RGB, {0x20, 0x80, 0x40}, true}) << 2 << 4096
            << QSize(150, 100);
        // The EXIF block is skipped across pieces of the input.
        QTest::newRow("camera block skipped in small pieces")
            << test::withExifThumbnail(baseline, test::jpegBytes(160, 120, Qt::blue, false)) << 2
            << 100 << QSize(150, 100);
    }
    void scaled() {
        QFETCH(QByteArray, jpeg);
        QFETCH(int, denominator);
        QFETCH(int, piece);
        QFETCH(QSize, size);
        const auto decoder = piece == 0 ? std::make_unique<JpegDecoder>(bytesOf(jpeg))
                                        : std::make_unique<JpegDecoder>(readerOf(jpeg), piece);
        const QImage image = decodeAll(*decoder, denominator);
        QCOMPARE(image.size(), size);
        QVERIFY(near(image.pixelColor(0, 0), kColour));
        QVERIFY(near(image.pixelColor(size.width() - 1, size.height() - 1), kColour));
    }

    // A file cut short is drawn as far as it goes; the rest is grey.
    void cutShort() {
        const QByteArray whole = test::jpegBytes(64, 512, kColour, false);
        // The scan's header and its first few blocks.
        const qsizetype cut = whole.indexOf(QByteArray("\xFF\xDA", 2)) + 14 + 8;
        JpegDecoder decoder(readerOf(whole.left(cut)), 4096);
        const QImage image = decodeAll(decoder, 1);
        QCOMPARE(image.size(), QSize(64, 512));
        QVERIFY(near(image.pixelColor(0, 0), kColour));
        QVERIFY(near(image.pixelColor(0, 511), QColor(128, 128, 128)));
    }

    void refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("header");
        QTest::newRow("CMYK: a header, no RGB")
            << test::libjpegBytes({32, 32, JCS_CMYK, {10, 20, 30, 40}, false}) << true;
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1A\n0000000000000000", 24) << false;
        QTest::newRow("no scan") << test::jpegBytes(32, 32, kColour, false).left(100) << false;
    }
    // What one step refuses, every later step refuses too.
    void refused() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, header);
        JpegDecoder decoder(bytesOf(bytes));
        QCOMPARE(decoder.readHeader().has_value(), header);
        QVERIFY(!decoder.startFastRgb32(1).has_value());
        QImage image(32, 32, QImage::Format_RGB32);
        QVERIFY(!decoder.readRows(image.bits(), image.bytesPerLine()));
        QVERIFY(!decoder.readHeader().has_value());
    }
};

QTEST_GUILESS_MAIN(JpegDecoderTest)
#include "tst_jpeg_decoder.moc"
