// What the preview reads from a file and how it draws it, without widgets.
#include "PictureFixtures.h"
#include "picker/MetafileHeader.h"
#include "picker/PictureFormat.h"
#include "picker/PreviewCaptions.h"
#include "picker/PreviewPicture.h"
#include "support/Files.h"
#include "support/Jpegs.h"
#include "support/LibJpeg.h"
#include "support/StandardError.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

using namespace melvaro;
using namespace melvaro::picker;

namespace {

// The pixel positions sampled below are written for this size: (75, 100) is its middle and (148,
// 198) lies just inside the far corner. Change the size and those coordinates have to follow.
const QSize kArea(150, 200);
const QColor kColour(0x20, 0x80, 0x40);

// Compares channel by channel, limits included, and ignores alpha. JPEG coding and scaling shift
// colours slightly, so exact equality would fail. With the default tolerance a red of 0x20 (32)
// accepts 20 to 44.
bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A CMYK JPEG with the same ink on every plate.
QByteArray cmykJpeg(int width, int height, int ink) {
    const auto plate = JSAMPLE(ink);
    return test::libjpegBytes({width, height, JCS_CMYK, {plate, plate, plate, plate}, false});
}

} // namespace

class PreviewCoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // Gives back the full path for use as a row's value. A fixture that cannot be written ends the
    // whole run, since results from a missing file would mean nothing.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        if (!test::writeFile(path, bytes)) {
            qFatal("cannot write fixture");
        }
        return path;
    }

private slots:
    // The unit is 1024 bytes, rounded to a tenth, with a trailing .0 dropped: 481235 / 1024 is
    // 469.96, which rounds to 470.0 and reads "470 KB".
    void sizeCaptions_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty") << qint64(0) << "0 KB";
        QTest::newRow("100") << qint64(100) << "0.1 KB";
        QTest::newRow("1000") << qint64(1000) << "1 KB";
        QTest::newRow("1536") << qint64(1536) << "1.5 KB";
        QTest::newRow("22846") << qint64(22846) << "22.3 KB";
        QTest::newRow("481235") << qint64(481235) << "470 KB";
        // The step to MB comes only above 1048576 bytes, so the exact megabyte still reads as 1024
        // KB and one byte more as 1 MB.
        QTest::newRow("exactly 1 MB") << qint64(1048576) << "1024 KB";
        QTest::newRow("1 MB and a byte") << qint64(1048577) << "1 MB";
        QTest::newRow("1153434") << qint64(1153434) << "1.1 MB";
        QTest::newRow("3362816") << qint64(3362816) << "3.2 MB";
        // The qint64 comes first so that the whole product is computed in 64 bits; 5368709120 does
        // not fit in an int. No larger unit follows MB.
        QTest::newRow("past 4 GB") << qint64(5) * 1024 * 1024 * 1024 << "5120 MB";
    }
    void sizeCaptions() {
        QFETCH(qint64, bytes);
        QFETCH(QString, caption);
        QCOMPARE(SizeCaption(bytes), caption);
    }

    void roundingHalvesAwayFromZero_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("rounded");
        // 0.25 is exact in binary, so this is a true half, as is -0.25 below. Rounding to even
        // would give 0.2 for both sizes.
        QTest::newRow("half up") << 0.25 << 0.3;
        QTest::newRow("stored below half") << 0.05 << 0.1; // 0.05 is 0.04999... in binary
        QTest::newRow("below half") << 1.24 << 1.2;
        QTest::newRow("negative half") << -0.25 << -0.3;
        QTest::newRow("whole") << 470.0 << 470.0;
    }
    void roundingHalvesAwayFromZero() {
        QFETCH(double, value);
        QFETCH(double, rounded);
        // QCOMPARE on doubles allows a tiny relative difference, so a result computed as 3 / 10
        // need not match the literal bit for bit.
        QCOMPARE(RoundToTenth(value), rounded);
    }

    void pixelAndTypeCaptions() {
        QCOMPARE(PixelCaption(0.0F), QStringLiteral("0 像素"));
        QCOMPARE(PixelCaption(1600.0F), QStringLiteral("1600 像素"));
        // The number has six significant digits and no trailing zeros, so seven digits switch to
        // exponent notation while 12.5 keeps its fraction.
        QCOMPARE(PixelCaption(1234567.0F), QStringLiteral("1.23457e+06 像素"));
        QCOMPARE(PixelCaption(12.5F), QStringLiteral("12.5 像素"));
        QCOMPARE(TypeCaption(QStringLiteral("未知")), QStringLiteral("未知 图片"));
    }

    void formatNames() {
        // Compared as a whole list, so the order here must match the order of the loop below.
        const QStringList expected{"BMP",  "JPEG", "GIF", "EMF", "WMF",
                                   "TIFF", "PNG",  "ICO", "未知"};
        QStringList names;
        for (PictureFormat f : {PictureFormat::Bmp, PictureFormat::Jpeg, PictureFormat::Gif,
                                PictureFormat::Emf, PictureFormat::Wmf, PictureFormat::Tiff,
                                PictureFormat::Png, PictureFormat::Icon, PictureFormat::Unknown}) {
            names << PictureFormatName(f);
        }
        QCOMPARE(names, expected);
        // Formats the reader knows but the preview does not show.
        QCOMPARE(FormatFromDecoderKey("svg"), PictureFormat::Unknown);
        QCOMPARE(FormatFromDecoderKey("webp"), PictureFormat::Unknown);
    }

    // One fixture per kind: the captions it gives and how it is drawn.
    void fixtures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<int>("placement");

        const auto small = test::plainImage(40, 30, kColour);
        const auto large = test::plainImage(300, 400, kColour);
        auto row = [&](const char* name, const QByteArray& bytes, const char* type, const char* w,
                       const char* h, Placement p) {
            QTest::newRow(name) << write(QString::fromLatin1(name), bytes)
                                << QString::fromUtf8(type) << QString::fromUtf8(w)
                                << QString::fromUtf8(h) << int(p);
        };
        using test::encodeWith;
        row("small.bmp", encodeWith(small, "BMP"), "BMP 图片", "40 像素", "30 像素",
            Placement::Centred);
        row("large.jpg", encodeWith(large, "JPEG", 95), "JPEG 图片", "300 像素", "400 像素",
            Placement::Stretched);
        row("small.gif", test::gifBytes(40, 30, kColour), "GIF 图片", "40 像素", "30 像素",
            Placement::Centred);
        row("large.tif", encodeWith(large, "TIFF"), "TIFF 图片", "300 像素", "400 像素",
            Placement::Stretched);
        row("as_wide.png", encodeWith(test::plainImage(150, 20, kColour), "PNG"), "PNG 图片",
            "150 像素", "20 像素", Placement::Stretched);
        row("small.ico", encodeWith(test::plainImage(32, 32, kColour), "ICO"), "ICO 图片",
            "32 像素", "32 像素", Placement::Centred);
        row("bounds.emf", test::emfBytes(10, 20, 109, 69), "EMF 图片", "100 像素", "50 像素",
            Placement::Blank);
        row("bounds.wmf", test::wmfBytes(0, 0, 2880, 1440), "WMF 图片", "2880 像素", "1440 像素",
            Placement::Blank);
        // A real picture type with a name that says otherwise.
        row("png_named.jpg", encodeWith(small, "PNG"), "PNG 图片", "40 像素", "30 像素",
            Placement::Centred);
        QByteArray damaged = encodeWith(large, "JPEG");
        damaged.truncate(200);
        row("damaged.jpg", damaged, "未知 图片", "0 像素", "0 像素", Placement::Blank);
        QByteArray noise(4096, '\0');
        QRandomGenerator rng(7);
        for (char& c : noise) {
            c = char(rng.bounded(256));
        }
        row("noise.png", noise, "未知 图片", "0 像素", "0 像素", Placement::Blank);
        row("empty.bmp", QByteArray(), "未知 图片", "0 像素", "0 像素", Placement::Blank);
        row("picture.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect width='40' "
            "height='30' fill='red'/></svg>",
            "未知 图片", "0 像素", "0 像素", Placement::Blank);
        // Too big to decode: the header's facts, a white area.
        row("huge.png", test::pngHeaderOnly(20000, 20000), "PNG 图片", "20000 像素", "20000 像素",
            Placement::Blank);
        // A progressive JPEG makes the decoder hold its whole coefficient
        // buffer (here 6 GB), however small the output: counted from the
        // header and refused. A real progressive photo is still drawn.
        row("huge_progressive.jpg",
            test::withJpegSize(test::jpegBytes(16, 16, kColour, true), 45000, 45000), "JPEG 图片",
            "45000 像素", "45000 像素", Placement::Blank);
        row("progressive.jpg", test::jpegBytes(300, 400, kColour, true), "JPEG 图片", "300 像素",
            "400 像素", Placement::Stretched);
        // Its components one after another, each in a scan of its own.
        row("multiscan.jpg", test::libjpegBytes({300, 400, JCS_RGB, {0x20, 0x80, 0x40}, true}),
            "JPEG 图片", "300 像素", "400 像素", Placement::Stretched);
        QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
        QTest::newRow("folder") << dir.filePath(QStringLiteral("folder.png")) << "未知 图片"
                                << "0 像素"
                                << "0 像素" << int(Placement::Blank);
        QTest::newRow("vanished") << dir.filePath(QStringLiteral("gone.png")) << "未知 图片"
                                  << "0 像素"
                                  << "0 像素" << int(Placement::Blank);
        // Never opened for reading in a way that waits: a pipe without a
        // writer, and a device that never ends.
        const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
        QVERIFY(test::makeFifo(fifo));
        QTest::newRow("fifo") << fifo << "未知 图片"
                              << "0 像素"
                              << "0 像素" << int(Placement::Blank);
        QTest::newRow("device") << QStringLiteral("/dev/zero") << "未知 图片"
                                << "0 像素"
                                << "0 像素" << int(Placement::Blank);
    }
    void fixtures() {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(int, placement);

        const PreviewPicture picture = LoadPreviewPicture(path, kArea);
        QCOMPARE(TypeCaption(PictureFormatName(picture.format)), type);
        QCOMPARE(PixelCaption(picture.width), width);
        QCOMPARE(PixelCaption(picture.height), height);
        // The header alone tells the same, for any file that is a picture.
        const PreviewFacts facts = LoadPreviewFacts(path);
        if (picture.format != PictureFormat::Unknown) {
            QCOMPARE(facts.format, picture.format);
            QCOMPARE(facts.width, picture.width);
            QCOMPARE(facts.height, picture.height);
        }

        QImage area(kArea, QImage::Format_RGB32);
        area.fill(Qt::black);
        QCOMPARE(int(DrawPreview(area, picture)), placement);
        const QColor corner = area.pixelColor(1, 1);
        const QColor centre = area.pixelColor(75, 100);
        switch (Placement(placement)) {
        case Placement::Blank:
            QCOMPARE(corner, QColor(Qt::white));
            QCOMPARE(centre, QColor(Qt::white));
            break;
        case Placement::Centred: {
            QCOMPARE(corner, QColor(Qt::white));
            QVERIFY2(near(centre, kColour), qPrintable(centre.name()));
            // Exactly the picture's size, in the middle.
            const int left = (kArea.width() - int(picture.width)) / 2;
            QVERIFY(near(area.pixelColor(left + 1, 100), kColour));
            QCOMPARE(area.pixelColor(left - 2, 100), QColor(Qt::white));
            break;
        }
        case Placement::Stretched:
            QVERIFY2(near(corner, kColour), qPrintable(corner.name()));
            QVERIFY(near(area.pixelColor(148, 198), kColour));
            QVERIFY(near(centre, kColour));
            break;
        }
    }

    void damagedPicturesSayNothing_data() {
        QTest::addColumn<QString>("path");
        const QByteArray png = test::encodeWith(test::plainImage(300, 400, kColour), "PNG");
        QTest::newRow("PNG cut short")
            << write(QStringLiteral("cut.png"), png.left(png.size() / 2));
        QByteArray badSum = png;
        badSum[png.indexOf("IDAT") + 8] = char(badSum[png.indexOf("IDAT") + 8] ^ 0x5a);
        QTest::newRow("PNG, image data damaged") << write(QStringLiteral("sum.png"), badSum);
        // A TIFF header whose directory lies past the end of the file.
        QTest::newRow("TIFF without its directory")
            << write(QStringLiteral("cut.tif"), QByteArray::fromHex("49492a0000100000"));
    }

    // What libpng and libtiff say about a damaged file is a debug message of
    // a logging category (which a normal run keeps off), never printed by
    // the library itself: the preview of such a file leaves the standard
    // error alone.
    void damagedPicturesSayNothing() {
        QFETCH(QString, path);
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        test::StandardErrorCapture errors;
        const bool capturing = errors.capturing();
        (void)LoadPreviewFacts(path);
        const PreviewPicture picture = LoadPreviewPicture(path, kArea);
        errors.stop();
        qInstallMessageHandler(previous);
        QVERIFY(capturing);
        QCOMPARE(errors.text(), QByteArray());
        QVERIFY(picture.image.isNull());
    }

    // SVG is none of the preview's types, and its size is known only once
    // the whole document is parsed (seconds and hundreds of megabytes for
    // a big one): it is not even parsed, which the parser's complaint about
    // a reference to nothing would show.
    void vectorPicturesAreNotParsed() {
        const QString path = write(
            QStringLiteral("dangling.svg"),
            "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" "
            "height=\"400\"><rect width=\"300\" height=\"400\" fill=\"url(#nowhere)\"/>"
            "<use href=\"#nothing\"/></svg>\n");
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
        const PreviewFacts facts = LoadPreviewFacts(path);
        const PreviewPicture picture = LoadPreviewPicture(path, kArea);
        qInstallMessageHandler(previous);
        QCOMPARE(messages, QStringList());
        QCOMPARE(facts.format, PictureFormat::Unknown);
        QCOMPARE(picture.format, PictureFormat::Unknown);
        QVERIFY(picture.image.isNull());
    }

    // Pictures whose decode is left to a worker thread: many pixels, or a
    // large file (entropy decoding follows the compressed size).
    void slowDecodes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("slow");
        const auto png = [](int w, int h) {
            return test::encodeWith(test::plainImage(w, h, kColour), "PNG");
        };
        // 1999 x 2000 is 3998000 pixels. Together with the next row this pins the limit: exactly
        // 4000000 already counts as slow.
        QTest::newRow("just under the pixels")
            << write(QStringLiteral("under.png"), png(1999, 2000)) << false;
        QTest::newRow("four megapixels")
            << write(QStringLiteral("over.png"), png(2000, 2000)) << true;
        // 1200 x 1200 is 1440000 pixels, well below the pixel limit, so only the file's size can
        // make this row slow. Random pixels compress badly, which makes the file large.
        QImage noise(1200, 1200, QImage::Format_RGB32);
        QRandomGenerator rng(11);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                // RGB32 holds one 32-bit value per pixel and expects the top byte to be 0xFF, so
                // it is forced on over the random bits.
                line[x] = rng.generate() | 0xFF000000u;
            }
        }
        const QByteArray detailed = test::encodeWith(noise, "JPEG", 100);
        // Checks the row's own premise: a smaller file would no longer exercise the size limit.
        QVERIFY(detailed.size() >= kSlowDecodeFileBytes);
        QTest::newRow("a detailed file of few pixels")
            << write(QStringLiteral("detailed.jpg"), detailed) << true;
    }
    void slowDecodes() {
        QFETCH(QString, path);
        QFETCH(bool, slow);
        QCOMPARE(LoadPreviewFacts(path).slow, slow);
    }

    void stretchedJpegIsDecodedAtTheAreaSize() {
        const QString path = write(QStringLiteral("photo.jpg"),
                                   test::encodeWith(test::plainImage(2400, 1600, kColour), "JPEG"));
        const PreviewPicture picture = LoadPreviewPicture(path, kArea);
        // The reported size stays that of the file although the image held is already reduced to
        // 150 by 200. Code that draws or writes captions must not take one for the other.
        QCOMPARE(picture.width, 2400.0F);
        QCOMPARE(picture.image.size(), kArea);
    }

    // JPEGs stretched over the area are decoded by libjpeg at a fraction of
    // their size; those it gives no RGB for (CMYK) by Qt's reader, and a
    // file cut short draws what it has.
    void jpegKindsForTheArea_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("topLeft");
        QImage grey(600, 800, QImage::Format_Grayscale8);
        grey.fill(QColor(128, 128, 128));
        QTest::newRow("grey") << test::encodeWith(grey, "JPEG", 95) << QColor(128, 128, 128);
        QTest::newRow("colour") << test::encodeWith(test::plainImage(600, 800, kColour), "JPEG", 95)
                                << kColour;
        QByteArray cut = test::encodeWith(test::plainImage(600, 800, kColour), "JPEG", 95);
        // Drops the last third of the bytes. The test samples only near the top left corner, which
        // is coded early in the file and so survives.
        cut.chop(cut.size() / 3);
        QTest::newRow("cut short") << cut << kColour;
        // Ink of 60 of 255 on every plate, as Adobe's writers store it:
        // dark whichever way a reader takes it.
        QTest::newRow("cmyk") << cmykJpeg(600, 800, 60) << QColor(14, 14, 14);
    }
    void jpegKindsForTheArea() {
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, topLeft);
        // An encoder that failed would hand over an empty array; this stops the row before it is
        // mistaken for a loading error.
        QVERIFY(!bytes.isEmpty());
        const PreviewPicture picture = LoadPreviewPicture(
            write(QStringLiteral("kind-%1.jpg").arg(QTest::currentDataTag()), bytes), kArea);
        QCOMPARE(picture.format, PictureFormat::Jpeg);
        QCOMPARE(picture.image.size(), kArea);
        QImage area(kArea, QImage::Format_RGB32);
        QCOMPARE(int(DrawPreview(area, picture)), int(Placement::Stretched));
        const QColor corner = area.pixelColor(2, 2);
        // The tolerance is wider than usual because CMYK conversions differ. The expected 14 is
        // about 60 x 60 / 255, and values up to 54 pass.
        QVERIFY2(near(corner, topLeft, 40), qPrintable(corner.name()));
    }

    // A camera photo stretched over the area is drawn from its EXIF
    // thumbnail, upright, when that is at least as large as the area;
    // otherwise decoded as any JPEG. The captions are the photo's.
    void cameraThumbnails_data() {
        QTest::addColumn<QByteArray>("thumbnail");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("fromThumbnail");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        // The photo itself is kColour and the thumbnails are red or blue, so the colour drawn
        // tells which of the two was used.
        const QColor red(220, 30, 30);
        const QColor blue(30, 30, 220);
        const QByteArray large = test::jpegBytes(test::plainImage(320, 240, blue), false);
        QTest::newRow("as large as the area") << large << 1 << true << blue << blue;
        // 160 reaches the area's width of 150, but 120 falls short of its height of 200. Both
        // sides must be large enough.
        QTest::newRow("smaller than the area")
            << test::jpegBytes(test::plainImage(160, 120, blue), false) << 1 << false << kColour
            << kColour;
        // Stored on its side, left half red: turned a quarter clockwise,
        // the red half is on top.
        QImage sideways(400, 300, QImage::Format_RGB32);
        sideways.fill(blue);
        // The temporary painter is destroyed at the end of this statement, so painting has
        // finished before the image is encoded.
        QPainter(&sideways).fillRect(0, 0, 200, 300, red);
        // Orientation 6 asks for a quarter turn clockwise: 400 by 300 becomes 300 by 400 and the
        // left edge becomes the top.
        QTest::newRow("turned by its orientation")
            << test::jpegBytes(sideways, false) << 6 << true << red << blue;
        // Wide enough but too short as stored; on its side it is large
        // enough once upright.
        const QByteArray wide = test::jpegBytes(test::plainImage(220, 160, blue), false);
        QTest::newRow("too short") << wide << 1 << false << kColour << kColour;
        // The same bytes as the row above. Turned, 220 by 160 becomes 160 by 220, which covers 150
        // by 200, so the size has to be judged after the turn.
        QTest::newRow("large enough upright") << wide << 6 << true << blue << blue;
        // By its stated size this one would be large enough, so it is the decode budget that must
        // refuse it. The photo is then decoded instead, and the preview does not go blank.
        QTest::newRow("thumbnail over the decode budget")
            << test::withJpegSize(test::jpegBytes(16, 16, blue, true), 45000, 45000) << 1 << false
            << kColour << kColour;
        QTest::newRow("thumbnail that is no picture")
            << QByteArray(4000, 'x') << 1 << false << kColour << kColour;
    }
    void cameraThumbnails() {
        QFETCH(QByteArray, thumbnail);
        QFETCH(int, orientation);
        QFETCH(bool, fromThumbnail);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        const QByteArray photo =
            test::withExifThumbnail(test::jpegBytes(test::plainImage(2400, 1600, kColour), false),
                                    thumbnail, std::uint16_t(orientation));
        const PreviewPicture picture =
            LoadPreviewPicture(write(QStringLiteral("camera.jpg"), photo), kArea);
        QCOMPARE(picture.fromThumbnail, fromThumbnail);
        // Width and height stay as stored in the photo, even in the rows with orientation 6, where
        // the thumbnail is drawn turned.
        QCOMPARE(PixelCaption(picture.width), QStringLiteral("2400 像素"));
        QCOMPARE(PixelCaption(picture.height), QStringLiteral("1600 像素"));
        QImage area(kArea, QImage::Format_RGB32);
        QCOMPARE(DrawPreview(area, picture), Placement::Stretched);
        // Sampled well above and below the middle, away from the seam at y = 100 where the red and
        // blue halves meet and scaling may blend them.
        QVERIFY2(near(area.pixelColor(75, 30), top), qPrintable(area.pixelColor(75, 30).name()));
        QVERIFY2(near(area.pixelColor(75, 170), bottom),
                 qPrintable(area.pixelColor(75, 170).name()));
    }

    void eachLoadDecodesOnce() {
        const QString path = write(QStringLiteral("count.png"),
                                   test::encodeWith(test::plainImage(8, 8, kColour), "PNG"));
        // The counter keeps running across tests, so only the difference counts. Loading the same
        // path twice must add two: the second load is not answered from a cache.
        const int before = PreviewDecodeCount();
        LoadPreviewPicture(path, kArea);
        LoadPreviewPicture(path, kArea);
        QCOMPARE(PreviewDecodeCount(), before + 2);
    }

    // Headers that must not be taken for metafiles.
    void metafileHeaderRejects_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray emf = test::emfBytes(0, 0, 99, 99);
        // 60 bytes still include the signature at byte 40 but not the whole fixed header, which
        // takes 88.
        QTest::newRow("emf cut short") << emf.left(60);
        QByteArray badSignature = emf;
        badSignature[40] = 'X';
        QTest::newRow("emf without signature") << badSignature;
        QByteArray hugeRecord = emf;
        // Bytes 4 to 7 hold the first record's size, low byte first. Setting the two lowest to
        // 0xFF makes it at least 65535.
        hugeRecord[4] = char(0xFF);
        hugeRecord[5] = char(0xFF);
        QTest::newRow("emf record past the end") << hugeRecord;
        // The right and bottom edges lie before the left and top ones, so the width and height
        // would come out negative.
        QTest::newRow("emf empty bounds") << test::emfBytes(50, 50, 10, 10);
        QTest::newRow("wmf cut short") << test::wmfBytes(0, 0, 100, 100).left(30);
        // Only the width is zero here, the height being 200: one empty side is enough to refuse
        // the box.
        QTest::newRow("wmf empty box") << test::wmfBytes(100, 100, 100, 300);
        QTest::newRow("nothing") << QByteArray();
    }
    void metafileHeaderRejects() {
        QFETCH(QByteArray, bytes);
        // The span only views the array's memory, so bytes must stay alive and unchanged during
        // the call. The empty row passes a span of length zero.
        const auto header = ReadMetafileHeader(std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
        QVERIFY(!header.has_value());
    }

    void metafileBounds() {
        // A negative left edge must be read as signed: 94 - (-5) + 1 = 100 wide, and 56 - 7 + 1 =
        // 50 high.
        const QByteArray emf = test::emfBytes(-5, 7, 94, 56);
        const auto header = ReadMetafileHeader(std::span(
            reinterpret_cast<const std::uint8_t*>(emf.constData()), std::size_t(emf.size())));
        // Returns on failure, so the lines below never dereference an empty optional.
        QVERIFY(header.has_value());
        QCOMPARE(header->format, PictureFormat::Emf);
        QCOMPARE(header->x, -5);
        QCOMPARE(header->y, 7);
        QCOMPARE(header->width, 100);
        QCOMPARE(header->height, 50);
    }
};

// Runs without a GUI application, hence without a display; QImage and a QPainter on a QImage need
// none. The moc file is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(PreviewCoreTest)
#include "tst_preview_core.moc"
