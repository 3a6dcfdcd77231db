// Skins, always on top, the frame title and transparency on the real window
// under a window manager.
#include "appearance/AppearanceHandlers.h"
#include "appearance/WindowTransparency.h"
#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinEdit.h"
#include "runtime/skin/SkinFrame.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/Jpegs.h"
#include "support/LoopWatch.h"
#include "support/Metafiles.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"
#include "support/XWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <functional>
#include <optional>

using namespace melvaro;
using namespace melvaro::shell;

namespace {

// Limit in milliseconds for waits on the window manager, the dialog and the metafile helper. The
// waits end as soon as their condition holds, so a high value costs time only in a failing run.
constexpr int kWait = 20000;
// A spot of the frame's background that no control covers.
const QPoint kBackgroundSpot(4, 606);

QString xprop(WId window, const char* property) {
    return test::xprop(window, QString::fromLatin1(property));
}

// An SVG whose cost is its elements, not its declared size: half-transparent
// rectangles over each other, some 60 bytes each.
QByteArray overlappingRectanglesSvg(int count) {
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600\">\n";
    for (int i = 0; i < count; ++i) {
        svg += "<rect x=\"" + QByteArray::number(i % 400) + "\" y=\"" +
               QByteArray::number((i * 7) % 300) +
               "\" width=\"400\" height=\"300\" fill=\"#1e8cc8\" fill-opacity=\"0.5\"/>\n";
    }
    return svg + "</svg>\n";
}

QMessageBox* shownMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

struct Write {
    QString control;
    int index;
    QVariant value;
};

} // namespace

class AppearanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;
    // Shared by all tests and removed with the test object. The _data functions run before init(),
    // while f is still null, so they may write files here but must not touch the program.
    QTemporaryDir dir;

    skin::SkinFrame* frame() { return f->find<skin::SkinFrame>(mw::Frame); }

    // A failed check in here returns only from click(), not from the test that called it; the test
    // is marked failed but runs on. The click lands 8 pixels from the left edge at half height,
    // which for a radio button or check box is on its indicator instead of somewhere in a wide
    // empty area.
    void click(const QString& name) {
        auto* button = f->find<QAbstractButton>(name);
        QVERIFY2(button != nullptr && button->isVisible(), qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    // Has the widget paint itself into a picture instead of reading the screen, so window opacity
    // and other windows on top do not change the result.
    QImage look() { return frame()->grab().toImage(); }

    // Pictures of different size count as different in every pixel of the first: 20x10 against any
    // other size gives 200. That keeps a size change from slipping under a limit on the count.
    static qsizetype differingPixels(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) {
            return a.width() * a.height();
        }
        // Both are brought to one format without alpha first, so that equal colours compare equal
        // whatever format the pictures were grabbed in.
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        qsizetype count = 0;
        for (int row = 0; row < x.height(); ++row) {
            for (int col = 0; col < x.width(); ++col) {
                count += x.pixel(col, row) != y.pixel(col, row) ? 1 : 0;
            }
        }
        return count;
    }

    void saveShot(const QString& name) {
        // This local directory hides the member of the same name: pictures go where the variable
        // says or to the temporary directory, and so outlive the test's own files.
        const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        f->window()->grab().save(dir + QLatin1Char('/') + name);
    }

    // Clicks the custom background button and lets `drive` answer the dialog.
    void chooseCustom(const std::function<void(QFileDialog*)>& drive) {
        // Has to exist before the click, because the dialog must be answered while click() is
        // still waiting in it. driven() then shows that a dialog came up at all.
        test::FileDialogDriver driver(drive);
        click(QStringLiteral("自定义皮肤"));
        QVERIFY(driver.driven());
    }

    // Types the file's path and presses the dialog's Open button.
    static void confirm(QFileDialog* d, const QString& path) {
        QVERIFY(test::openInFileDialog(d, path, kWait));
    }

    // Types the path into the file name box and presses Enter, as a user
    // does for a file the list does not show (pipes and devices).
    static void typeAndConfirm(QFileDialog* d, const QString& path) {
        // The name Qt gives the file name box inside its own dialog. A native dialog of the
        // desktop has no such child, and the check below would fail.
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit != nullptr);
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        if (!test::writeFile(path, bytes)) {
            // QVERIFY returns without a value and so cannot be used in a function that returns
            // one; qFatal ends the run instead, since no row could work without its file.
            qFatal("cannot write fixture");
        }
        return path;
    }

private slots:
    // Leaves each test with an exposed window and the settings page open, which click() needs: it
    // refuses a button that is not visible.
    void init() {
        f = std::make_unique<test::AppFixture>();
        QVERIFY(QTest::qWaitForWindowExposed(f->window(), kWait));
        click(QStringLiteral("设置按钮"));
        QTRY_VERIFY_WITH_TIMEOUT(f->find<QWidget>(mw::SettingsPage)->isVisible(), kWait);
    }
    void cleanup() { f.reset(); }

    void skinButtonsPutTheirPicture_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("skin");
        // The row, the button and the number belong together: i = 3 gives the row 皮肤3, which
        // presses the button 皮肤3 and expects the third picture.
        for (int i = 1; i <= 6; ++i) {
            QTest::newRow(qPrintable(QStringLiteral("皮肤%1").arg(i)))
                << QStringLiteral("皮肤%1").arg(i) << i;
        }
    }
    void skinButtonsPutTheirPicture() {
        QFETCH(QString, button);
        QFETCH(int, skin);
        const ByteSet* pictures[] = {&res::SkinPicture1(), &res::SkinPicture2(),
                                     &res::SkinPicture3(), &res::SkinPicture4(),
                                     &res::SkinPicture5(), &res::SkinPicture6()};
        // A colour other than 0 first, so that the 0 expected at the end must come from the click.
        // It is set before the spy exists and so is not among the counted writes.
        f->rt().SetProperty(kMainWindow, mw::Frame, prop::Frame::TitleColour, 0xFFu);
        QSignalSpy writes(&f->rt(), &Runtime::propertyWritten);
        click(button);
        // Exactly two writes, the picture before the title colour. Each record holds the window,
        // the control, the property and the value, in that order.
        QCOMPARE(writes.size(), 2);
        QCOMPARE(writes[0][1].toString(), mw::Frame);
        QCOMPARE(writes[0][2].toInt(), prop::Frame::Background);
        QVERIFY(writes[0][3].value<ByteSet>() == *pictures[skin - 1]);
        QCOMPARE(writes[1][2].toInt(), prop::Frame::TitleColour);
        QCOMPARE(writes[1][3].toUInt(), 0u);
        QVERIFY(frame()->hasBackground());
    }

    void plainSkinsFillTheWindowWithOneColour() {
        click(QStringLiteral("皮肤4"));
        // One spot near the lower left corner and one far right near the top: the same colour at
        // both shows that the skin covers the window and not just a part.
        QCOMPARE(look().pixelColor(kBackgroundSpot), QColor(0x71, 0xB3, 0xC1));
        QCOMPARE(look().pixelColor(800, 30), QColor(0x71, 0xB3, 0xC1));
        click(QStringLiteral("皮肤6"));
        QCOMPARE(look().pixelColor(kBackgroundSpot), QColor(0xDF, 0xC7, 0x70));
    }

    void firstSkinRestoresTheStartUpLook() {
        const QImage start = look();
        click(QStringLiteral("皮肤3"));
        // Without a visible change in between, a skin button that does nothing would pass the
        // comparison with the start-up look.
        QVERIFY(look() != start);
        click(QStringLiteral("皮肤1"));
        // The start-up look again; a button under the pointer may be drawn
        // in its hover state, so a few pixels may differ.
        QVERIFY(differingPixels(look(), start) < start.width() * start.height() / 100);
    }

    void customPictureIsStretchedOverTheWindow() {
        // A single flat colour in a small picture keeps its value however it is scaled, so one
        // pixel far outside 20x10 shows that the picture was stretched and not placed at its own
        // size.
        const QString path = write(QStringLiteral("red.png"), [] {
            QImage image(20, 10, QImage::Format_RGB32);
            image.fill(QColor(220, 20, 20));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        }());
        chooseCustom([&](QFileDialog* d) { confirm(d, path); });
        QCOMPARE(look().pixelColor(kBackgroundSpot), QColor(220, 20, 20));
        saveShot(QStringLiteral("appearance_custom_background.png"));
        QCOMPARE(f->rt().GetProperty(kMainWindow, mw::Frame, prop::Frame::TitleColour).toUInt(),
                 0u);
    }

    // Metafiles are drawn by the sandboxed helper and stretched over the
    // window when its answer comes.
    void customMetafileIsStretchedOverTheWindow_data() {
        QTest::addColumn<QString>("path");
        const QColor colour(30, 140, 200);
        // The colour has to match the one the test compares with below; it is not passed on as a
        // column.
        QTest::newRow("emf") << write(QStringLiteral("blue.emf"),
                                      test::filledEmf(400, 300, colour));
        QTest::newRow("wmf") << write(QStringLiteral("blue.wmf"),
                                      test::filledWmf(400, 300, colour));
    }
    void customMetafileIsStretchedOverTheWindow() {
        QFETCH(QString, path);
        chooseCustom([&](QFileDialog* d) { confirm(d, path); });
        // The picture is not there yet when the dialog has closed, so this waits, while the test
        // with the PNG file looks at once.
        QTRY_VERIFY_WITH_TIMEOUT(frame()->hasBackground(), kWait);
        QCOMPARE(look().pixelColor(kBackgroundSpot), QColor(30, 140, 200));
        saveShot(QStringLiteral("appearance_metafile_background_%1.png")
                     .arg(QString::fromLatin1(QTest::currentDataTag())));
    }

    // Starts from skin 4 and a title colour that a skin button would reset to 0, so that both a
    // lost background and a touched title would show after cancelling.
    void cancelLeavesTheBackground() {
        click(QStringLiteral("皮肤4"));
        f->rt().SetProperty(kMainWindow, mw::Frame, prop::Frame::TitleColour, 0xFFu);
        QSignalSpy writes(&f->rt(), &Runtime::propertyWritten);
        chooseCustom([](QFileDialog* d) { d->reject(); });
        // Other windows may be written to meanwhile, so the list need not be empty; only a write
        // to the main window would break the rule.
        for (const QList<QVariant>& w : writes) {
            QVERIFY(w[0].toString() != kMainWindow);
        }
        QVERIFY(frame()->hasBackground());
        QCOMPARE(look().pixelColor(kBackgroundSpot), QColor(0x71, 0xB3, 0xC1));
        QCOMPARE(f->rt().GetProperty(kMainWindow, mw::Frame, prop::Frame::TitleColour).toUInt(),
                 0xFFu);
    }

    // Files the frame cannot or must not decode, and paths that are no
    // regular file: no background until a skin, and the window never waits.
    void undecodableLeavesNoBackgroundUntilASkin_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("not a picture") << write(QStringLiteral("notes.jpg"), "not a picture");
        // Its decode would hold a 6 GB coefficient buffer.
        QTest::newRow("progressive JPEG claiming 45000x45000")
            << write(QStringLiteral("huge.jpg"),
                     test::withJpegSize(test::jpegBytes(16, 16, Qt::red, true), 45000, 45000));
        // A pipe without a writer would block the read, and the window, for
        // good; the test would not come back.
        const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
        // Creating a pipe fails when the path already exists, so one left there by an earlier call
        // goes first.
        QFile::remove(fifo);
        QVERIFY(test::makeFifo(fifo));
        QTest::newRow("fifo") << fifo;
        // Can be opened and read like a file but has no end, so reading all of it would not
        // finish.
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    }
    void undecodableLeavesNoBackgroundUntilASkin() {
        QFETCH(QString, path);
        const QImage start = look();
        chooseCustom([&](QFileDialog* d) { typeAndConfirm(d, path); });
        // Checked without waiting: by the time the dialog has closed, the path has been turned
        // down and the old background is gone.
        QVERIFY(!frame()->hasBackground());
        saveShot(QStringLiteral("appearance_no_background.png"));
        const QImage plain = look();
        // The start-up skin must have been taken away. Keeping the previous background would be
        // the rule for cancelling, not for a file that cannot be shown.
        QVERIFY(plain != start);
        QVERIFY(plain.pixelColor(kBackgroundSpot).alpha() == 255); // our plain look, drawn
        // Shows that a refused file does no lasting harm: the next skin is drawn again, and the
        // first one then allows the comparison with the start.
        click(QStringLiteral("皮肤2"));
        QVERIFY(frame()->hasBackground());
        click(QStringLiteral("皮肤1"));
        // The start-up look again; a button under the pointer may be drawn
        // in its hover state, so a few pixels may differ.
        QVERIFY(differingPixels(look(), start) < start.width() * start.height() / 100);
    }

    // Vector pictures are not among the dialog's types, and drawing one
    // costs what its elements cost: one typed in, or named as another type,
    // is refused with a message, the background stays, and the window goes
    // on answering meanwhile.
    void vectorPictureIsRefused_data() {
        QTest::addColumn<QString>("path");
        const QByteArray svg = overlappingRectanglesSvg(50000);
        QTest::newRow("typed .svg, 50,000 half-transparent rectangles")
            << write(QStringLiteral("busy.svg"), svg);
        QTest::newRow("SVG named .png") << write(QStringLiteral("busy.png"), svg);
    }
    void vectorPictureIsRefused() {
        QFETCH(QString, path);
        QVERIFY(QFileInfo(path).size() > 3000000);
        click(QStringLiteral("皮肤4"));
        const QImage before = look();
        std::optional<test::LoopWatch> loop;
        chooseCustom([&](QFileDialog* d) {
            loop.emplace();
            typeAndConfirm(d, path);
        });
        QTRY_VERIFY_WITH_TIMEOUT(shownMessageBox() != nullptr, kWait);
        QVERIFY2(loop->longestGapMs() < 1000, qPrintable(QString::number(loop->longestGapMs())));
        QMessageBox* box = shownMessageBox();
        QCOMPARE(box->text(), QStringLiteral("不能使用 SVG 矢量图片作为背景。请选择 BMP、JPG、GIF、"
                                             "TIF、PNG、WMF、EMF 或 ICO 格式的图片。"));
        box->close();
        QTRY_VERIFY(shownMessageBox() == nullptr);
        QVERIFY(frame()->hasBackground());
        QVERIFY(differingPixels(look(), before) < before.width() * before.height() / 100);
    }

    void title_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("title");
        // The character is only a marker for leaving the edit box alone, so the title ends in the
        // text the box starts with. An empty string could not serve, as the next row really writes
        // one.
        QTest::newRow("unedited") << QString("\x01") << 1 << "Melvaro音乐 V3.2：定义你的版本";
        QTest::newRow("empty") << QString() << 1 << "Melvaro音乐 V3.2：";
        // Two clicks must give the same title as one: it is built from the fixed beginning and the
        // box each time, not added to the last title. The spaces at both ends are kept.
        QTest::newRow("twice") << QStringLiteral(" 我的 盒子 ") << 2
                               << "Melvaro音乐 V3.2： 我的 盒子 ";
    }
    void title() {
        QFETCH(QString, text);
        QFETCH(int, clicks);
        QFETCH(QString, title);
        if (text != QStringLiteral("\x01")) {
            f->rt().SetProperty(kMainWindow, QStringLiteral("标题修改框"), prop::Edit::Content,
                                text);
        }
        for (int i = 0; i < clicks; ++i) {
            click(QStringLiteral("改变标题按钮"));
        }
        QCOMPARE(frame()->title(), title);
        // Only the title drawn by the frame changes; the one the window manager and the taskbar
        // get stays the plain program name.
        QCOMPARE(f->window()->windowTitle(), QStringLiteral("Melvaro音乐 V3.2"));
    }

    void transparency_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("alpha");
        QTest::newRow("opaque") << QStringLiteral("不透明") << 255;
        // The values are not the percentages of 255 that the labels suggest: 225 is about 88
        // percent opaque, 150 about 59 and 75 about 29.
        QTest::newRow("25%") << QStringLiteral("百分之25透明") << 225;
        QTest::newRow("50%") << QStringLiteral("百分之50透明") << 150;
        QTest::newRow("75%") << QStringLiteral("百分之75透明") << 75;
    }
    void transparency() {
        QFETCH(QString, radio);
        QFETCH(int, alpha);
        QWindow* window = f->window()->windowHandle();
        window->setOpacity(0.5); // so that the click visibly applies its value
        click(radio);
        // The window holds a fraction, so it is scaled back and rounded: 150 / 255 is about 0.588,
        // which gives 150 again.
        QCOMPARE(qRound(window->opacity() * 255), alpha);
        // The property spreads the opacity over 32 bits: 75 / 255 of 0xFFFFFFFF is 1263225675. The
        // 64-bit rounding is needed because the larger values do not fit an int.
        const quint32 expected = quint32(qRound64(alpha / 255.0 * 0xFFFFFFFFu));
        QTRY_COMPARE_WITH_TIMEOUT(
            xprop(f->window()->winId(), "_NET_WM_WINDOW_OPACITY"),
            QStringLiteral("_NET_WM_WINDOW_OPACITY(CARDINAL) = %1").arg(expected), kWait);
    }

    void opaqueAgainAfterSeventyFivePercent() {
        click(QStringLiteral("百分之75透明"));
        click(QStringLiteral("不透明"));
        // Compared exactly: fully opaque must be 1.0 again, with no rest left over from 75.
        QCOMPARE(f->window()->windowHandle()->opacity(), 1.0);
    }

    // Each value outside 0 to 255 comes after a 100, so that the 1.0 found afterwards cannot be
    // left from before. Both ends lead to opaque: -1 gives 255 like 256 does, not an invisible
    // window.
    void transparencyClampsItsAlpha() {
        const WId id = f->window()->winId();
        QVERIFY(appearance::SetWindowTransparency(id, 100));
        QVERIFY(appearance::SetWindowTransparency(id, -1));
        QCOMPARE(f->window()->windowHandle()->opacity(), 1.0);
        QVERIFY(appearance::SetWindowTransparency(id, 100));
        QVERIFY(appearance::SetWindowTransparency(id, 256));
        QCOMPARE(f->window()->windowHandle()->opacity(), 1.0);
        QVERIFY(!appearance::SetWindowTransparency(WId(0x7FFFFFF), 100)); // no such window
    }

    void alwaysOnTop() {
        QWidget* w = f->window();
        click(QStringLiteral("总在最前选择框"));
        // The window manager sets this state in its own time, so the property is polled; what the
        // runtime itself remembers can be read at once afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(
            xprop(w->winId(), "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
            kWait);
        QVERIFY(f->rt().GetProperty(kMainWindow, kMainWindow, prop::Window::TopMost).toBool());
        // Qt hides a widget when its window flags change, so a topmost switch made that way would
        // leave the window gone unless it is shown again.
        QVERIFY(w->isVisible());
        QVERIFY(xprop(w->winId(), "WM_STATE").contains(QStringLiteral("Normal"))); // still mapped
        // Taken while the window is on top, so that the comparison at the end covers the way back:
        // a window mapped anew could be placed somewhere else.
        const QPoint pos = w->pos();
        click(QStringLiteral("总在最前选择框"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !xprop(w->winId(), "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE")),
            kWait);
        QVERIFY(!f->rt().GetProperty(kMainWindow, kMainWindow, prop::Window::TopMost).toBool());
        QCOMPARE(w->pos(), pos);
    }

    // A window without a taskbar button that stays on top (the control bar)
    // stays above the main window when the main window stops being topmost.
    void topmostBarStaysAbove() {
        FormDef bar;
        bar.name = QStringLiteral("测试控制条");
        bar.size = {300, 40};
        bar.ownTaskbarButton = false;
        bar.topMost = true;
        // The form has to be registered before it can be loaded by name; only then is there a
        // window to ask for.
        f->rt().RegisterForm(bar);
        f->rt().LoadWindow(bar.name);
        QWidget* barWindow = f->rt().Window(bar.name);
        QVERIFY(QTest::qWaitForWindowExposed(barWindow, kWait));
        click(QStringLiteral("总在最前选择框"));
        // Brings the main window to the front while both are topmost. The bar then has to be kept
        // above by its state and not by having been raised last.
        f->window()->raise();
        click(QStringLiteral("总在最前选择框"));
        QVERIFY(f->rt().GetProperty(bar.name, bar.name, prop::Window::TopMost).toBool());
        QTRY_VERIFY_WITH_TIMEOUT(test::keptAbove(barWindow->winId()), kWait);
        // Stacking, bottom to top, lists the bar after the main window.
        QTRY_VERIFY_WITH_TIMEOUT(test::stackedAbove(barWindow->winId(), f->window()->winId()),
                                 kWait);
    }
};

MELVARO_TEST_MAIN(AppearanceTest)
#include "tst_appearance.moc"
