// Pictures read with what their libraries say on the debug output only: PNG
// through libpng directly, read as Qt's reader reads it, and TIFF through
// Qt's plugin with libtiff's messages routed.
#include "shared/PngReader.h"
#include "shared/TiffMessages.h"
#include "support/StandardError.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QLoggingCategory>
#include <QPainter>
#include <QTest>
#include <QtEndian>
#include <cstdlib>

using namespace melvaro;

namespace {

QByteArray encode(const QImage& image, const QByteArray& format, bool interlaced = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(interlaced);
    return writer.write(image) ? bytes : QByteArray();
}

// Colours and transparency that change across the picture.
QImage gradient(QImage::Format format, int width = 37, int height = 23) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(
                x, y,
                qRgba(x * 255 / width, y * 255 / height, (x * y) % 256, 255 - (x + y) * 4 % 256));
        }
    }
    return image.convertToFormat(format);
}

// A few colours, one of them fully transparent: a palette with a tRNS chunk.
QImage fewColours() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(2, 2, 6, 6, Qt::red);
    painter.fillRect(8, 8, 6, 6, QColor(0, 0, 255, 128));
    painter.end();
    return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

QImage readWithQt(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

// The checksum of a PNG chunk at `at` (its length field) is made wrong.
QByteArray withBadChecksum(QByteArray png, qsizetype at) {
    const auto length = qFromBigEndian<quint32>(png.constData() + at);
    const qsizetype crc = at + 8 + qsizetype(length);
    png[crc] = char(png[crc] ^ 0x5a);
    return png;
}

qsizetype chunkAt(const QByteArray& png, const QByteArray& type) {
    return png.indexOf(type) - 4;
}

struct Message {
    QString category;
    QString text;
};
QList<Message>* messages = nullptr;

void record(QtMsgType, const QMessageLogContext& context, const QString& text) {
    messages->append({QString::fromLatin1(context.category), text});
}

} // namespace

class PicturesTest : public QObject {
    Q_OBJECT
private slots:
    void readsAsQtDoes_data() {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<int>("tolerance"); // per channel
        QTest::newRow("RGB") << encode(gradient(QImage::Format_RGB32), "png") << 0;
        QTest::newRow("RGB with alpha") << encode(gradient(QImage::Format_ARGB32), "png") << 0;
        QTest::newRow("palette") << encode(gradient(QImage::Format_Indexed8), "png") << 0;
        QTest::newRow("palette with transparency") << encode(fewColours(), "png") << 0;
        QTest::newRow("grey") << encode(gradient(QImage::Format_Grayscale8), "png") << 0;
        QTest::newRow("one bit") << encode(gradient(QImage::Format_Mono), "png") << 0;
        QTest::newRow("interlaced") << encode(gradient(QImage::Format_ARGB32), "png", true) << 0;
        // 16 bits a channel round to 8 a little differently from Qt's.
        QTest::newRow("grey, 16 bits") << encode(gradient(QImage::Format_Grayscale16), "png") << 1;
        QTest::newRow("RGBA, 16 bits") << encode(gradient(QImage::Format_RGBA64), "png") << 1;
    }

    void readsAsQtDoes() {
        QFETCH(QByteArray, png);
        QFETCH(int, tolerance);
        QVERIFY(!png.isEmpty());
        QVERIFY(IsPng(
            {reinterpret_cast<const std::uint8_t*>(png.constData()), std::size_t(png.size())}));
        const QImage expected =
            readWithQt(png).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!expected.isNull());

        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        PngReader reader(buffer);
        QCOMPARE(reader.size(), expected.size());
        const QImage image = reader.read();
        QVERIFY(image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32);
        const QImage actual = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(actual.size(), expected.size());
        for (int y = 0; y < actual.height(); ++y) {
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb a = actual.pixel(x, y);
                const QRgb e = expected.pixel(x, y);
                const int off =
                    std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                              std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
                QVERIFY2(off <= tolerance, qPrintable(QStringLiteral("(%1, %2): %3 instead of %4")
                                                          .arg(x)
                                                          .arg(y)
                                                          .arg(a, 8, 16)
                                                          .arg(e, 8, 16)));
            }
        }
    }

    void damagedFilesSpeakOnlyInTheDebugOutput_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("headerRead"); // a PNG's size still read
        QTest::addColumn<QString>("says");    // part of what the library says
        const QByteArray png = encode(gradient(QImage::Format_RGB32, 64, 64), "png");
        QTest::newRow("PNG cut short") << png.left(png.size() / 2) << true << "Read Error";
        QTest::newRow("PNG, image data damaged")
            << withBadChecksum(png, chunkAt(png, "IDAT")) << true << "CRC error";
        QTest::newRow("PNG, header damaged")
            << withBadChecksum(png, chunkAt(png, "IHDR")) << false << "CRC error";
        const QByteArray tiff = encode(gradient(QImage::Format_RGB32, 64, 64), "tiff");
        QTest::newRow("TIFF cut short") << tiff.left(tiff.size() / 2) << false << "directory";
        QTest::newRow("TIFF, directory past its end")
            << QByteArray::fromHex("49492a0000100000") << false << "directory";
    }

    // libpng and libtiff print nothing themselves: what they say about a
    // damaged file comes as a message of a logging category (ours, or Qt's
    // TIFF plugin's where it has its own handlers), which a normal run keeps
    // off the standard error.
    void damagedFilesSpeakOnlyInTheDebugOutput() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, headerRead);
        QFETCH(QString, says);
        QVERIFY(!bytes.isEmpty());
        QLoggingCategory::setFilterRules(QStringLiteral("melvaro.pictures.debug=true"));
        QList<Message> seen;
        messages = &seen;
        const QtMessageHandler previous = qInstallMessageHandler(record);
        test::StandardErrorCapture errors;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImage image;
        bool headerValid = false;
        const bool png = IsPng(
            {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
        if (png) {
            PngReader reader(buffer);
            headerValid = reader.size().isValid();
            image = reader.read();
        } else {
            RouteTiffMessages();
            QImageReader reader(&buffer);
            reader.setDecideFormatFromContent(true);
            image = reader.read();
        }
        errors.stop();
        qInstallMessageHandler(previous);
        messages = nullptr;
        QLoggingCategory::setFilterRules(QString());

        QVERIFY(image.isNull());
        if (png) {
            QCOMPARE(headerValid, headerRead);
        }
        QCOMPARE(errors.text(), QByteArray());
        QStringList said;
        for (const Message& m : seen) {
            if (m.category == QLatin1String("melvaro.pictures") ||
                m.category == QLatin1String("qt.imageformats.tiff")) {
                said << m.text;
            }
        }
        QVERIFY2(said.join(QLatin1Char('\n')).contains(says, Qt::CaseInsensitive),
                 qPrintable(said.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
