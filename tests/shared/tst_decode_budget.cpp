// What a picture decode is counted to hold, from the file's header, before
// anything is decoded: the output, and for JPEG the coefficient buffer that
// libjpeg keeps for progressive files.
#include "shared/DecodeBudget.h"
#include "support/Jpegs.h"
#include "support/LibJpeg.h"

#include <QTest>

using namespace melvaro;

namespace {

// The span only views the array's storage, so the array has to outlive every use of it. The tests
// pass arrays they hold as locals; an empty array gives a span of length zero.
std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// Sequential, but each colour component in a scan of its own.
QByteArray multiScanJpeg(int width, int height) {
    return test::libjpegBytes({width, height, JCS_RGB, {200, 40, 40}, true});
}

// The markers of the file's frame header (0xC0 baseline, 0xC2 progressive)
// and scans (0xDA), in order.
QByteArray frameAndScanMarkers(const QByteArray& jpeg) {
    QByteArray markers;
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        const auto marker = std::uint8_t(jpeg[at + 1]);
        if (std::uint8_t(jpeg[at]) != 0xFF) {
            ++at; // entropy-coded data
            continue;
        }
        if (marker == 0xC0 || marker == 0xC2 || marker == 0xDA) {
            markers.append(char(marker));
        }
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // a stuffed byte or a restart marker
            continue;
        }
        at += 2 + (std::uint8_t(jpeg[at + 2]) << 8 | std::uint8_t(jpeg[at + 3]));
    }
    return markers;
}

// An 8-bit grey image gives a JPEG with a single component, so its expected coefficient count has
// neither chroma planes nor the rounding that 2x2 sampling brings.
QByteArray greyJpeg(int width, int height, bool progressive) {
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(128);
    return test::jpegBytes(image, progressive);
}

// libjpeg's whole-image buffer for a colour picture written by Qt: luma in
// 8x8 blocks rounded up to its 2x2 sampling, both chroma planes at half
// size, 64 coefficients of 2 bytes per block.
qint64 colourCoefficients(qint64 width, qint64 height) {
    // Rounds up, since a partly covered block is stored whole: 333 pixels in blocks of 8 give (333
    // + 7) / 8 = 42.
    auto blocks = [](qint64 pixels, qint64 perBlock) { return (pixels + perBlock - 1) / perBlock; };
    // Luma blocks come in pairs under 2x2 sampling, so an odd count grows by one: 97 pixels give
    // 13 blocks, counted as 14.
    auto even = [](qint64 n) { return (n + 1) / 2 * 2; };
    const qint64 luma = even(blocks(width, 8)) * even(blocks(height, 8));
    const qint64 chroma = blocks(width, 16) * blocks(height, 16);
    // For 333x97 luma is 42 * 14 = 588 blocks and each chroma plane 21 * 7 = 147, so the result is
    // (588 + 294) * 128 = 112896 bytes.
    return (luma + 2 * chroma) * 128;
}

} // namespace

class DecodeBudgetTest : public QObject {
    Q_OBJECT

private slots:
    // The fixture is what the rows below take it for: one sequential frame,
    // a scan for each of its three components.
    void multiScanFixture() {
        QCOMPARE(frameAndScanMarkers(multiScanJpeg(64, 48)), QByteArray("\xC0\xDA\xDA\xDA"));
        QCOMPARE(frameAndScanMarkers(test::jpegBytes(64, 48, Qt::red, false)),
                 QByteArray("\xC0\xDA"));
    }

    void jpegLayout_data() {
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("wholeImage");
        QTest::addColumn<qint64>("coefficients");

        QTest::newRow("baseline") << test::jpegBytes(2400, 1600, Qt::red, false)
                                  << QSize(2400, 1600) << false << qint64(0);
        QTest::newRow("progressive") << test::jpegBytes(2400, 1600, Qt::red, true)
                                     << QSize(2400, 1600) << true << colourCoefficients(2400, 1600);
        QTest::newRow("progressive, odd size")
            << test::jpegBytes(333, 97, Qt::red, true) << QSize(333, 97) << true
            << colourCoefficients(333, 97);
        QTest::newRow("progressive claiming 45000x45000")
            << test::withJpegSize(test::jpegBytes(16, 16, Qt::red, true), 45000, 45000)
            << QSize(45000, 45000) << true << colourCoefficients(45000, 45000);
        QTest::newRow("grey progressive claiming 30000x30000")
            << test::withJpegSize(greyJpeg(16, 16, true), 30000, 30000) << QSize(30000, 30000)
            << true << qint64(3750) * 3750 * 128;
        QTest::newRow("sequential, a scan per component")
            << multiScanJpeg(2400, 1600) << QSize(2400, 1600) << true
            << colourCoefficients(2400, 1600);
        QTest::newRow("sequential, a scan per component, claiming 45000x45000")
            << test::withJpegSize(multiScanJpeg(16, 16), 45000, 45000) << QSize(45000, 45000)
            << true << colourCoefficients(45000, 45000);
        QTest::newRow("baseline claiming 45000x45000")
            << test::withJpegSize(test::jpegBytes(16, 16, Qt::red, false), 45000, 45000)
            << QSize(45000, 45000) << false << qint64(0);
    }
    void jpegLayout() {
        QFETCH(QByteArray, jpeg);
        QFETCH(QSize, size);
        QFETCH(bool, wholeImage);
        QFETCH(qint64, coefficients);
        QVERIFY(!jpeg.isEmpty());
        const std::optional<JpegLayout> layout = ReadJpegLayout(bytesOf(jpeg));
        QVERIFY(layout.has_value());
        QCOMPARE(layout->size, size);
        QCOMPARE(layout->wholeImageBuffer, wholeImage);
        QCOMPARE(layout->coefficientBytes, coefficients);
    }

    // Bytes that hold no header up to the first scan give no layout, and a
    // decode of them counts as over the budget.
    void unreadableJpegHeaders_data() {
        QTest::addColumn<QByteArray>("head");
        const QByteArray progressive = test::jpegBytes(64, 64, Qt::red, true);
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("start marker only") << progressive.left(2);
        // FF DA is the marker that starts a scan. Cutting just before it leaves the header
        // segments complete, yet there is still no layout.
        QTest::newRow("cut before the first scan")
            << progressive.left(progressive.indexOf(QByteArray("\xFF\xDA", 2)));
        QTest::newRow("not a JPEG") << QByteArray("\x89PNG\r\n\x1A\n0000000000000000", 24);
    }
    void unreadableJpegHeaders() {
        QFETCH(QByteArray, head);
        QVERIFY(!ReadJpegLayout(bytesOf(head)).has_value());
        // Going by the sizes alone this decode would be tiny, 32x32 at 4 bytes a pixel. Being over
        // the budget can therefore only come from the unreadable header.
        const qint64 cost = DecodeBytes(bytesOf(head), true, QSize(64, 64), QSize(32, 32));
        QVERIFY(!WithinDecodeBudget(cost));
    }

    // The rule the preview and the custom background follow.
    void budget_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("jpeg");
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("within");

        const QSize area(150, 200);
        const QByteArray progressive = test::jpegBytes(2400, 1600, Qt::red, true);
        const QByteArray baseline = test::jpegBytes(2400, 1600, Qt::red, false);
        // Scaled by 1/8 (the most libjpeg does) the output is 300x200.
        QTest::newRow("baseline photo, scaled")
            << baseline << true << QSize(2400, 1600) << area << qint64(300) * 200 * 4 << true;
        QTest::newRow("progressive photo, scaled")
            << progressive << true << QSize(2400, 1600) << area
            << qint64(300) * 200 * 4 + colourCoefficients(2400, 1600) << true;
        QTest::newRow("progressive photo, natural")
            << progressive << true << QSize(2400, 1600) << QSize()
            << qint64(2400) * 1600 * 4 + colourCoefficients(2400, 1600) << true;
        const QByteArray giant =
            test::withJpegSize(test::jpegBytes(16, 16, Qt::red, true), 45000, 45000);
        QTest::newRow("progressive 45000x45000, scaled")
            << giant << true << QSize(45000, 45000) << area
            << qint64(5625) * 5625 * 4 + colourCoefficients(45000, 45000) << false;
        // Its buffer makes a file that would be drawn as one scan too big.
        QTest::newRow("a scan per component 45000x45000, scaled")
            << test::withJpegSize(multiScanJpeg(16, 16), 45000, 45000) << true
            << QSize(45000, 45000) << area
            << qint64(5625) * 5625 * 4 + colourCoefficients(45000, 45000) << false;
        const QByteArray giantBaseline =
            test::withJpegSize(test::jpegBytes(16, 16, Qt::red, false), 45000, 45000);
        QTest::newRow("baseline 45000x45000, scaled")
            << giantBaseline << true << QSize(45000, 45000) << area << qint64(5625) * 5625 * 4
            << true;
        QTest::newRow("baseline 45000x45000, natural")
            << giantBaseline << true << QSize(45000, 45000) << QSize() << qint64(45000) * 45000 * 4
            << false;
        QTest::newRow("png at the budget") << QByteArray() << false << QSize(8192, 4096) << area
                                           << qint64(8192) * 4096 * 4 << true;
        QTest::newRow("png past the budget") << QByteArray() << false << QSize(8192, 4097) << area
                                             << qint64(8192) * 4097 * 4 << false;
    }
    void budget() {
        QFETCH(QByteArray, head);
        QFETCH(bool, jpeg);
        QFETCH(QSize, natural);
        QFETCH(QSize, wanted);
        QFETCH(qint64, bytes);
        QFETCH(bool, within);
        const qint64 cost = DecodeBytes(bytesOf(head), jpeg, natural, wanted);
        QCOMPARE(cost, bytes);
        QCOMPARE(WithinDecodeBudget(cost), within);
    }

    void jpegOutputSize_data() {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QSize>("output");
        QTest::newRow("natural") << QSize(640, 480) << QSize() << QSize(640, 480);
        // Half of 299x399, rounded up, would be 150x200 and just cover the wanted size. The
        // picture still stays whole, because its sides are less than twice the wanted ones.
        QTest::newRow("larger than wanted by less than twice")
            << QSize(299, 399) << QSize(150, 200) << QSize(299, 399);
        QTest::newRow("half") << QSize(300, 400) << QSize(150, 200) << QSize(150, 200);
        // 601 is at least 4 * 150 and 803 at least 4 * 200, so a quarter is chosen; 150.25 and
        // 200.75 round up to 151 and 201.
        QTest::newRow("quarter, rounded up")
            << QSize(601, 803) << QSize(150, 200) << QSize(151, 201);
        // The sides would allow a far stronger reduction, but the scale stops at 1/8: 45000 / 8 =
        // 5625.
        QTest::newRow("never below an eighth")
            << QSize(45000, 45000) << QSize(150, 200) << QSize(5625, 5625);
    }
    void jpegOutputSize() {
        QFETCH(QSize, natural);
        QFETCH(QSize, wanted);
        QFETCH(QSize, output);
        QCOMPARE(JpegOutputSize(natural, wanted), output);
    }
};

// QImage works without a GUI application, so the test runs with a plain core application and needs
// no display.
QTEST_GUILESS_MAIN(DecodeBudgetTest)
#include "tst_decode_budget.moc"
