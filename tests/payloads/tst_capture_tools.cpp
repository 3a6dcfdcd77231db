#include "payloads/capture/AreaSelector.h"
#include "payloads/snapshot/SnapShotWindow.h"
#include "payloads/snapshot2/SnapShot2Window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImageReader>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <dlfcn.h>
#include <functional>

using namespace melvaro::payloads;

namespace {

QSize screenSize() {
    return QGuiApplication::primaryScreen()->geometry().size();
}

QString screenshotPath(const QString& name) {
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The visible area selector, if one is up. By class name: the module's
// selector is the module's own copy of the class.
QWidget* visibleSelector() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("melvaro::payloads::AreaSelector") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Drags over the selector from one point to another; the picture taken
// just before the release shows the selection.
void drag(QWidget* widget, QPoint from, QPoint to, const QString& screenshot = {}) {
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    QTest::mouseMove(widget, (from + to) / 2);
    QTest::mouseMove(widget, to);
    if (!screenshot.isEmpty()) {
        widget->grab().save(screenshotPath(screenshot));
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

const QColor kBackdropColour(0x33, 0x66, 0xCC);

// A plain window of a known colour on the screen, for the captures to show.
class Backdrop : public QWidget {
public:
    explicit Backdrop(const QRect& place) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kBackdropColour);
        setPalette(pal);
        setAutoFillBackground(true);
        setGeometry(place);
        show();
    }
};

// Whether the screen shows the backdrop's colour all over `area`: its window
// is not only exposed but drawn.
bool screenShowsBackdrop(const QRect& area) {
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (shown.size() != area.size()) {
        return false;
    }
    const QRgb colour = kBackdropColour.rgb();
    for (int y = 0; y < shown.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        if (std::any_of(line, line + shown.width(), [colour](QRgb p) { return p != colour; })) {
            return false;
        }
    }
    return true;
}

// Shows the tool window with its centre on `point` and waits until the screen
// shows the window there: a grab that shows the backdrop at `point` later was
// taken after the window had left.
bool showOver(QWidget* window, QPoint point) {
    window->adjustSize();
    window->move(point - QPoint(window->width() / 2, window->height() / 2));
    window->show();
    return QTest::qWaitForWindowExposed(window) &&
           QTest::qWaitFor([point] { return !screenShowsBackdrop(QRect(point, QSize(1, 1))); },
                           20000);
}

// Once a selector shows, does what the test asks of it (the call that shows
// it may not return until then).
void whenSelectorShows(QObject* context, const std::function<void(QWidget*)>& act) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, act] {
        QWidget* selector = visibleSelector();
        if (selector == nullptr || !QTest::qWaitForWindowExposed(selector, 50)) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(selector);
    });
    poll->start(20);
}

QSize savedPngSize(const QString& path) {
    QImageReader reader(path);
    return reader.format() == "png" ? reader.size() : QSize();
}

} // namespace

class TestCaptureTools : public QObject {
    Q_OBJECT
private slots:
    void wholeScreenIsSavedAsPng();
    void draggedAreaIsSaved_data();
    void draggedAreaIsSaved();
    void escapeCancelsTheSelection();
    void moduleCopiesTheDraggedArea();
    void moduleCancelsOnEscape();

private:
    using Entry = int (*)(int);
    Entry captureEntry() {
        void* module = ::dlopen(MELVARO_CAPTURE_MODULE, RTLD_NOW | RTLD_LOCAL);
        return module != nullptr ? reinterpret_cast<Entry>(::dlsym(module, "CameraSubArea"))
                                 : nullptr;
    }
    QTemporaryDir dir_;
};

void TestCaptureTools::wholeScreenIsSavedAsPng() {
    const QRect backdropPlace(600, 380, 400, 300);
    Backdrop backdrop(backdropPlace);
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    QTRY_VERIFY_WITH_TIMEOUT(screenShowsBackdrop(backdropPlace), 20000);
    SnapShotWindow window;
    const QString chosen = dir_.filePath(QStringLiteral("whole"));
    window.setSaveChooser([&](QWidget*, const QString& suggested) {
        return suggested.endsWith(QStringLiteral(".png")) ? chosen : QString();
    });
    // The tool covers the point the shot is checked at: the shot shows the
    // backdrop there only if it was taken after the tool had left the screen.
    const QPoint checked(800, 530);
    QVERIFY(showOver(&window, checked));
    auto* save = window.findChild<QPushButton*>(QStringLiteral("saveButton"));
    QVERIFY(!save->isEnabled());
    QCOMPARE(window.findChild<QSpinBox*>(QStringLiteral("delay"))->value(), 0);

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("captureButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.shot().isNull(), 20000);
    QTRY_VERIFY(window.isVisible());
    QCOMPARE(window.shot().size(), screenSize());
    QCOMPARE(window.shot().pixelColor(checked), kBackdropColour);
    QVERIFY(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(savedPngSize(chosen + QStringLiteral(".png")), screenSize());

    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("copyButton")), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->image().size(), screenSize());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.grab().save(screenshotPath(QStringLiteral("payload_snapshot.png")));
}

void TestCaptureTools::draggedAreaIsSaved_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QSize>("size");
    QTest::newRow("down and right") << QPoint(100, 120) << QPoint(300, 220) << QSize(200, 100);
    QTest::newRow("up and left") << QPoint(500, 400) << QPoint(440, 310) << QSize(60, 90);
}

void TestCaptureTools::draggedAreaIsSaved() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QSize, size);
    const QRect backdropPlace(0, 0, 640, 480);
    Backdrop backdrop(backdropPlace);
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    QTRY_VERIFY_WITH_TIMEOUT(screenShowsBackdrop(backdropPlace), 20000);
    SnapShot2Window window;
    const QString chosen = dir_.filePath(QStringLiteral("area.png"));
    window.setSaveChooser([&](QWidget*, const QString&) { return chosen; });
    // The tool covers the middle of the area: the screen is frozen only after
    // the tool has left it.
    const QPoint middle = QRect(from, to).normalized().center();
    QVERIFY(showOver(&window, middle));
    bool shown = false;
    whenSelectorShows(this, [&](QWidget* selector) {
        drag(selector, from, to, QStringLiteral("payload_snapshot2_selector.png"));
        shown = true;
    });
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("againButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shown, 20000);
    QTRY_VERIFY(!window.area().isNull());
    QCOMPARE(window.area().size(), size);
    QCOMPARE(window.area().pixelColor(size.width() / 2, size.height() / 2), kBackdropColour);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    QCOMPARE(savedPngSize(chosen), size);
    window.grab().save(screenshotPath(QStringLiteral("payload_snapshot2.png")));
}

void TestCaptureTools::escapeCancelsTheSelection() {
    SnapShot2Window window;
    bool pressed = false;
    whenSelectorShows(this, [&](QWidget* selector) {
        QTest::keyClick(selector, Qt::Key_Escape);
        pressed = true;
    });
    window.startSelection();
    QTRY_VERIFY_WITH_TIMEOUT(pressed, 20000);
    QTRY_VERIFY(window.isVisible());
    QVERIFY(window.area().isNull());
    QVERIFY(visibleSelector() == nullptr);
    QVERIFY(!window.findChild<QPushButton*>(QStringLiteral("saveButton"))->isEnabled());
}

void TestCaptureTools::moduleCopiesTheDraggedArea() {
    const Entry entry = captureEntry();
    QVERIFY2(entry != nullptr, ::dlerror());
    const QRect backdropPlace(0, 0, 400, 300);
    Backdrop backdrop(backdropPlace);
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    QTRY_VERIFY_WITH_TIMEOUT(screenShowsBackdrop(backdropPlace), 20000);
    QGuiApplication::clipboard()->clear();
    whenSelectorShows(this, [](QWidget* selector) {
        drag(selector, QPoint(40, 50), QPoint(177, 130), QStringLiteral("payload_cameradll.png"));
    });
    QCOMPARE(entry(0), 1); // returns once the user has finished
    const QImage copied = QGuiApplication::clipboard()->image();
    QCOMPARE(copied.size(), QSize(137, 80));
    QCOMPARE(copied.pixelColor(60, 40), kBackdropColour);
    QVERIFY(visibleSelector() == nullptr);
}

void TestCaptureTools::moduleCancelsOnEscape() {
    const Entry entry = captureEntry();
    QVERIFY(entry != nullptr);
    whenSelectorShows(this, [](QWidget* selector) {
        // A click without a drag selects nothing and keeps the selector up.
        QTest::mouseClick(selector, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(selector->isVisible());
        QTest::keyClick(selector, Qt::Key_Escape);
    });
    QCOMPARE(entry(0), 0);
    QVERIFY(visibleSelector() == nullptr);
}

QTEST_MAIN(TestCaptureTools)
#include "tst_capture_tools.moc"
