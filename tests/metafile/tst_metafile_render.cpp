// The metafile helper, run for real: test metafiles drawn in the locked-down
// process, hostile files and misbehaving helpers giving the undecodable
// result in time, and the system call filter killing a process that tries
// what drawing never needs.
#include "shared/MetafileRender.h"
#include "support/Files.h"
#include "support/Metafiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <utility>

// libUEMF's headers are C and not written for -Wpedantic C++.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
extern "C" {
#include <uemf.h>
#include <uwmf.h>
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

using namespace melvaro;

namespace {

const QColor kColour(0x20, 0x80, 0x40);

struct Result {
    QImage image; // null: undecodable
    qint64 elapsedMs = 0;
};

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// Draws the bytes through the helper and waits, with the event loop
// running, for the answer.
std::optional<Result> draw(const QByteArray& bytes, const QSize& size,
                           const QString& program = QStringLiteral(MELVARO_METAFILE_HELPER),
                           int deadlineMs = kMetafileDeadlineMs) {
    bool answered = false;
    Result result;
    QElapsedTimer clock;
    clock.start();
    MetafileRender render(
        MetafileMemoryFile(bytesOf(bytes)), size,
        [&](const QSize& drawn, const QByteArray& pixels) {
            answered = true;
            result.elapsedMs = clock.elapsed();
            if (!pixels.isEmpty()) {
                result.image =
                    QImage(reinterpret_cast<const uchar*>(pixels.constData()), drawn.width(),
                           drawn.height(), QImage::Format_ARGB32_Premultiplied)
                        .copy();
            }
        },
        deadlineMs, program);
    if (!QTest::qWaitFor([&] { return answered; }, deadlineMs + 10000)) {
        return std::nullopt;
    }
    return result;
}

// The same pictures as libUEMF's writers (Inkscape's) make them: a filled
// rectangle over a frame of width x height pixels at 96 per inch, each
// record counted and sized by the writer itself.
QByteArray readBack(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray uemfEmf(const QString& path, int width, int height, QColor colour) {
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (emf_start(name.constData(), 65536, 65536, &et) != 0 || htable_create(16, 16, &eht) != 0) {
        return {};
    }
    const U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(width - 1, height - 1));
    const U_RECTL frame =
        rectl_set(pointl_set(0, 0), pointl_set((width - 1) * 2540 / 96, (height - 1) * 2540 / 96));
    auto add = [&](char* record) { emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), et, 1); };
    add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(1920, 1080),
                        sizel_set(508, 286), 0));
    std::uint32_t brush = 0;
    add(createbrushindirect_set(
        &brush, eht,
        logbrush_set(U_BS_SOLID,
                     colorref3_set(std::uint8_t(colour.red()), std::uint8_t(colour.green()),
                                   std::uint8_t(colour.blue())),
                     0)));
    add(selectobject_set(brush, eht));
    add(selectobject_set(U_NULL_PEN, eht));
    add(U_EMRRECTANGLE_set(rectl_set(pointl_set(0, 0), pointl_set(width, height))));
    add(U_EMREOF_set(0, nullptr, et));
    const int finished = emf_finish(et, eht);
    emf_free(&et);
    htable_free(&eht);
    return finished == 0 ? readBack(path) : QByteArray();
}

QByteArray uemfWmf(const QString& path, int width, int height, QColor colour) {
    WMFTRACK* wt = nullptr;
    WMFHANDLES* wht = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (wmf_start(name.constData(), 65536, 65536, &wt) != 0 ||
        wmf_htable_create(16, 16, &wht) != 0) {
        return {};
    }
    U_PAIRF inches{float(width) / 96.0F, float(height) / 96.0F};
    wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(&inches, 96)), wt, 1);
    auto add = [&](char* record) { wmf_append(reinterpret_cast<U_METARECORD*>(record), wt, 1); };
    const auto w = std::int16_t(width);
    const auto h = std::int16_t(height);
    add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
    add(U_WMRSETWINDOWEXT_set(point16_set(w, h)));
    std::uint32_t brush = 0;
    std::uint32_t pen = 0;
    const U_COLORREF ref = colorref3_set(std::uint8_t(colour.red()), std::uint8_t(colour.green()),
                                         std::uint8_t(colour.blue()));
    add(wcreatebrushindirect_set(&brush, wht, U_WLOGBRUSH_set(U_BS_SOLID, ref, 0)));
    add(wselectobject_set(brush, wht));
    add(wcreatepenindirect_set(&pen, wht, U_PEN_set(U_PS_NULL, 1, ref)));
    add(wselectobject_set(pen, wht));
    add(U_WMRRECTANGLE_set(U_RECT16_set(point16_set(0, 0), point16_set(w, h))));
    add(U_WMREOF_set());
    const int finished = wmf_finish(wt);
    wmf_free(&wt);
    wmf_htable_free(&wht);
    return finished == 0 ? readBack(path) : QByteArray();
}

bool near(QColor a, QColor b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && a.alpha() == 255;
}

} // namespace

class MetafileRenderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    // A stand-in helper: a shell script doing what a broken one would.
    QString script(const QString& name, const QByteArray& body) {
        const QString path = dir.filePath(name);
        if (!test::writeFile(path, "#!/bin/sh\n" + body + "\n", true)) {
            qFatal("cannot write the script");
        }
        return path;
    }

private slots:
    // The whole area is the rectangle's colour, exactly (no colour names
    // in between), at a stretched and at the natural size.
    void drawsTheFilledFrame_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::newRow("emf from libUEMF")
            << uemfEmf(dir.filePath(QStringLiteral("uemf.emf")), 120, 80, kColour)
            << QSize(150, 200);
        QTest::newRow("wmf from libUEMF")
            << uemfWmf(dir.filePath(QStringLiteral("uemf.wmf")), 120, 80, kColour)
            << QSize(150, 200);
        QTest::newRow("emf stretched") << test::filledEmf(120, 80, kColour) << QSize(150, 200);
        QTest::newRow("emf natural") << test::filledEmf(120, 80, kColour) << QSize(120, 80);
        QTest::newRow("wmf stretched") << test::filledWmf(120, 80, kColour) << QSize(150, 200);
        QTest::newRow("wmf natural") << test::filledWmf(120, 80, kColour) << QSize(120, 80);
        // A small picture over a whole window, of another aspect ratio.
        QTest::newRow("emf over a window") << test::filledEmf(40, 20, kColour) << QSize(808, 614);
        QTest::newRow("wmf over a window") << test::filledWmf(40, 20, kColour) << QSize(808, 614);
    }
    void drawsTheFilledFrame() {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QVERIFY(!bytes.isEmpty());
        const std::optional<Result> result = draw(bytes, size);
        QVERIFY(result.has_value());
        QVERIFY(!result->image.isNull());
        QCOMPARE(result->image.size(), size);
        const int w = size.width();
        const int h = size.height();
        // Near every corner: the players leave at most a fraction of a
        // metafile unit at the edges, which a 20-fold stretch makes pixels.
        const int dx = std::max(2, w / 20);
        const int dy = std::max(2, h / 20);
        for (const QPoint p : {QPoint(w / 2, h / 2), QPoint(dx, dy), QPoint(w - 1 - dx, h - 1 - dy),
                               QPoint(w - 1 - dx, dy), QPoint(dx, h - 1 - dy)}) {
            const QColor c = result->image.pixelColor(p);
            QVERIFY2(near(c, kColour), qPrintable(QStringLiteral("%1,%2: %3")
                                                      .arg(p.x())
                                                      .arg(p.y())
                                                      .arg(c.name(QColor::HexArgb))));
        }
    }

    // Files that lie, and helpers that misbehave: the answer comes in time
    // and is never anything but a picture of the size asked for.
    void hostileFilesAnswerInTime_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("undecodable");
        QByteArray lyingRecord = test::filledEmf(120, 80, kColour);
        lyingRecord[108 + 4] = char(0xFF); // the brush record claims 4 GB
        lyingRecord[108 + 7] = char(0x7F);
        QTest::newRow("emf record size past the end") << lyingRecord << true;
        QTest::newRow("emf claiming 2^32 - 1 records")
            << test::filledEmf(120, 80, kColour, 0xFFFFFFFFu) << true;
        QTest::newRow("emf claiming one record more")
            << test::filledEmf(120, 80, kColour, 7) << true;
        QTest::newRow("emf claiming one record less")
            << test::filledEmf(120, 80, kColour, 5) << true;
        // The header's length (at 48) against the file and its records.
        auto withLength = [](QByteArray emf, qint64 change) {
            const auto length = qFromLittleEndian<std::uint32_t>(emf.constData() + 48);
            qToLittleEndian(std::uint32_t(length + change), emf.data() + 48);
            return emf;
        };
        QTest::newRow("emf longer than the file")
            << withLength(test::filledEmf(120, 80, kColour), 4) << true;
        QTest::newRow("emf shorter than its records")
            << withLength(test::filledEmf(120, 80, kColour), -4) << true;
        QByteArray standingStill = test::filledEmf(120, 80, kColour);
        standingStill.replace(108 + 4, 4, QByteArray(4, '\0')); // the brush record's size
        QTest::newRow("emf record of size 0") << standingStill << true;
        // Its bounds (from 8) or its frame (from 24) reaching 2^31 units.
        for (const auto& [name, at] :
             {std::pair("emf with huge bounds", 8), std::pair("emf with a huge frame", 24)}) {
            QByteArray huge = test::filledEmf(120, 80, kColour);
            for (int side : {8, 12}) { // right and bottom
                huge[at + side + 3] = char(0x7F);
            }
            QTest::newRow(name) << huge << true;
        }
        // Bytes after the end record are not part of the picture.
        QTest::newRow("emf followed by padding")
            << test::filledEmf(120, 80, kColour) + QByteArray(512, '\0') << false;
        QByteArray wmfLoop = test::filledWmf(120, 80, kColour);
        // A record of size 0 would make a naive player stand still.
        wmfLoop.replace(22 + 18, 4, QByteArray(4, '\0'));
        QTest::newRow("wmf record of size 0") << wmfLoop << true;
        QByteArray wmfLying = test::filledWmf(120, 80, kColour);
        wmfLying[22 + 18 + 3] = char(0x40); // a record of a billion words
        QTest::newRow("wmf record size past the end") << wmfLying << true;
        QTest::newRow("wmf cut inside its end record")
            << test::filledWmf(120, 80, kColour).chopped(4) << true;
        QTest::newRow("not a metafile") << QByteArray("hello") << true;
        QTest::newRow("empty") << QByteArray() << true;
    }
    void hostileFilesAnswerInTime() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, undecodable);
        const std::optional<Result> result = draw(bytes, QSize(150, 200));
        QVERIFY(result.has_value());
        QVERIFY(result->elapsedMs <= kMetafileDeadlineMs + 2000);
        if (undecodable) {
            QVERIFY(result->image.isNull());
        } else {
            QCOMPARE(result->image.size(), QSize(150, 200));
            QVERIFY(near(result->image.pixelColor(75, 100), kColour));
        }
    }

    void misbehavingHelpersAreUndecodable_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("hangs") << script(QStringLiteral("hang"), "exec sleep 60");
        QTest::newRow("crashes") << script(QStringLiteral("crash"), "kill -SEGV $$");
        QTest::newRow("answers garbage")
            << script(QStringLiteral("garbage"), "head -c 120016 /dev/zero");
        QTest::newRow("answers too much") << script(QStringLiteral("flood"), "exec cat /dev/zero");
        QTest::newRow("answers too little")
            << script(QStringLiteral("short"), "printf 'MVMF'; head -c 120011 /dev/zero");
        // 200 x 150 pixels, as many bytes as the 150 x 200 asked for.
        QTest::newRow("answers another size") << script(
            QStringLiteral("other"), "printf 'MVMF\\310\\0\\0\\0\\226\\0\\0\\0\\0\\0\\0\\0'; "
                                     "head -c 120000 /dev/zero");
        QTest::newRow("answers right but fails")
            << script(QStringLiteral("fails"), "printf 'MVMF'; head -c 120012 /dev/zero; exit 1");
        QTest::newRow("missing") << dir.filePath(QStringLiteral("no-such-helper"));
    }
    void misbehavingHelpersAreUndecodable() {
        QFETCH(QString, program);
        const std::optional<Result> result =
            draw(test::filledEmf(120, 80, kColour), QSize(150, 200), program, 1500);
        QVERIFY(result.has_value());
        QVERIFY(result->image.isNull());
        QVERIFY2(result->elapsedMs < 1500 + 3000, qPrintable(QString::number(result->elapsedMs)));
    }

    // Sizes outside what the helper draws are refused without starting it.
    void refusedSizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("empty") << QSize(0, 10);
        QTest::newRow("past the budget") << QSize(16384, 16384);
        QTest::newRow("negative") << QSize(-5, 10);
    }
    void refusedSizes() {
        QFETCH(QSize, size);
        const std::optional<Result> result = draw(test::filledEmf(120, 80, kColour), size);
        QVERIFY(result.has_value());
        QVERIFY(result->image.isNull());
    }

    // The system call filter is real: what drawing never needs kills.
    void lockDownKills_data() {
        QTest::addColumn<QString>("attempt");
        QTest::addColumn<bool>("killed");
        QTest::newRow("nothing") << "nothing" << false;
        QTest::newRow("open a file") << "open" << true;
        QTest::newRow("create a file") << "create" << true;
        QTest::newRow("make a socket") << "socket" << true;
        QTest::newRow("start a process") << "fork" << true;
    }
    void lockDownKills() {
        QFETCH(QString, attempt);
        QFETCH(bool, killed);
        QProcess probe;
        probe.setWorkingDirectory(dir.path());
        probe.start(QStringLiteral(MELVARO_SANDBOX_PROBE), {attempt});
        QVERIFY(probe.waitForFinished(20000));
        if (killed) {
            QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
            QCOMPARE(probe.exitCode(), SIGSYS);
        } else {
            QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe.exitCode(), 0);
            QCOMPARE(probe.readAllStandardOutput(), QByteArray("still here\n"));
        }
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("sandbox-probe-file"))));
    }
};

QTEST_GUILESS_MAIN(MetafileRenderTest)
#include "tst_metafile_render.moc"
