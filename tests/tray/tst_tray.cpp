// The tray icon as a user meets it under a real window manager and tray:
// minimize to the tray, the click that brings the window back, the popup
// menu and its items, exit, and a desktop without a tray.
#include "runtime/Controls.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinFrame.h"
#include "support/AppFixture.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"
#include "support/TrayIcons.h"
#include "support/XWindows.h"
#include "tray/TrayHandlers.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <xcb/xcb.h>

using namespace melvaro;
using namespace melvaro::shell;

namespace {

const QString kRestore = QStringLiteral("回到Melvaro音乐");

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

void saveScreen(const QString& name) {
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + "/" + name);
}

// The ICCCM state the window manager gives a window: 1 normal, 3 iconic,
// 0 when it has none (withdrawn).
int wmState(WId window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    int state = -1;
    if (xcb_connection_has_error(c) == 0) {
        const QByteArray name = "WM_STATE";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.constData()), nullptr);
        xcb_get_property_reply_t* reply =
            atom != nullptr
                ? xcb_get_property_reply(
                      c, xcb_get_property(c, 0, xcb_window_t(window), atom->atom, atom->atom, 0, 2),
                      nullptr)
                : nullptr;
        state = 0;
        if (reply != nullptr && xcb_get_property_value_length(reply) >= 4) {
            state = int(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply)));
        }
        std::free(reply);
        std::free(atom);
    }
    xcb_disconnect(c);
    return state;
}

} // namespace

class TrayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;
    UrlRecorder urls;

    Runtime& rt() { return f->rt(); }
    QSystemTrayIcon* tray() {
        return qobject_cast<QSystemTrayIcon*>(rt().Control(kMainWindow, mw::Tray));
    }
    bool restoreDisabled() {
        return rt().GetProperty(kMainWindow, kRestore, prop::Menu::Disabled).toBool();
    }
    QPoint iconCentre() { return tray()->geometry().center(); }

    void pointAtIcon() {
        QVERIFY2(test::pointAtIcon(tray()), "the pointer never reached the tray icon");
    }
    void clickIcon(int button, int count = 1, int delayMs = 80) {
        pointAtIcon();
        QVERIFY(test::clickAlone(button, count, delayMs));
    }

    void minimizeWithTheFrameButton() {
        auto* frame = f->find<skin::SkinFrame>(mw::Frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->minimizeButtonRect().center());
    }

    // Shown in its normal state, on screen and, unless told otherwise, active.
    void waitUntilShown(bool active = true) {
        QWidget* w = f->window();
        QTRY_VERIFY_WITH_TIMEOUT(w->isVisible(), 20000);
        QTRY_VERIFY(!w->isMinimized());
        QTRY_VERIFY_WITH_TIMEOUT(w->windowHandle()->isExposed(), 20000);
        if (active) {
            QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), 20000);
        }
    }

    void toTray() {
        QTRY_VERIFY_WITH_TIMEOUT(tray()->geometry().isValid(), 20000); // embedded in the tray
        waitUntilShown();
        minimizeWithTheFrameButton();
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->isVisible(), 20000);
        // The window manager has let go of the window (no longer iconic).
        QTRY_VERIFY_WITH_TIMEOUT(wmState(f->window()->winId()) == 0, 20000);
    }

    // Runs `inside` once the popup is open (the popup runs its own loop, so
    // the check runs from a timer), then right-clicks the icon.
    void withPopup(const std::function<void(QMenu*)>& inside) {
        bool seen = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr || seen || !menu->isVisible()) {
                return;
            }
            seen = true;
            inside(menu);
        });
        poll.start(50);
        clickIcon(3);
        QTRY_VERIFY_WITH_TIMEOUT(seen, 20000);
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    }

    static QAction* actionNamed(QMenu* menu, const QString& caption) {
        for (QAction* a : menu->actions()) {
            if (a->text() == caption) {
                return a;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        QDesktopServices::setUrlHandler("http", &urls, "open");
        QVERIFY(test::xembedTrayRuns());
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler("http"); }
    void init() {
        f = std::make_unique<test::AppFixture>();
        urls.urls.clear();
    }
    void cleanup() {
        test::modal::closeAll();
        f.reset();
    }

    void iconAndToolTip() {
        QVERIFY(tray()->isVisible());
        QCOMPARE(tray()->toolTip(), QStringLiteral("Melvaro音乐3.2.5.0"));
        QTRY_VERIFY_WITH_TIMEOUT(tray()->geometry().isValid(), 20000);
        QVERIFY(restoreDisabled());
    }

    void minimizeHidesToTrayAndLeftClickRestores() {
        toTray();
        QVERIFY(tray()->isVisible());
        QVERIFY(tray()->geometry().isValid());
        QVERIFY(!restoreDisabled());
        clickIcon(1);
        waitUntilShown();
        QVERIFY(restoreDisabled());
        QVERIFY(tray()->isVisible());
        // What the screen shows where the window is, is what it draws.
        QWidget* w = f->window();
        auto onScreen = [w] {
            const QRect g = w->geometry();
            return QGuiApplication::primaryScreen()
                ->grabWindow(0, g.x(), g.y(), g.width(), g.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(),
                                  w->grab().toImage().convertToFormat(QImage::Format_RGB32), 20000);
        saveScreen("tray_restored.png");
    }

    void leftClickWhileShownKeepsItShown() {
        waitUntilShown();
        QTRY_VERIFY_WITH_TIMEOUT(tray()->geometry().isValid(), 20000);
        clickIcon(1);
        waitUntilShown();
        QVERIFY(restoreDisabled());
    }

    void doubleClickRestores_data() {
        QTest::addColumn<int>("gapMs");
        QTest::newRow("ordinary double click") << 80;
        // The second click arrives before the program has shown the window
        // again (as on a busy machine): the window must still end up active.
        QTest::newRow("second click before the window is back") << 1;
    }
    void doubleClickRestores() {
        QFETCH(int, gapMs);
        toTray();
        clickIcon(1, 2, gapMs);
        waitUntilShown();
        QVERIFY(restoreDisabled());
    }

    // A real resize of the shown window raises the size event, which leaves
    // the window where it is.
    void resizeThatIsNoMinimizationDoesNothing() {
        waitUntilShown();
        auto* host = qobject_cast<WindowHost*>(f->window());
        QVERIFY(host != nullptr);
        QSignalSpy changed(host, &WindowHost::stateChanged);
        QSignalSpy writes(&rt(), &Runtime::propertyWritten);
        const QSize size = host->size() - QSize(60, 40);
        host->setFixedSize(size); // the form's fixed size, made smaller
        QTRY_COMPARE(host->size(), size);
        QTRY_VERIFY(!changed.isEmpty());
        QCoreApplication::sendPostedEvents(&rt(), QEvent::MetaCall); // the queued size event
        QVERIFY(writes.isEmpty());
        QVERIFY(host->isVisible());
        QVERIFY(!host->isMinimized());
        QCOMPARE(host->size(), size);
        QVERIFY(restoreDisabled());
        QVERIFY(tray()->isVisible());
    }

    void hiddenWithoutMinimizingStillComesBack() {
        waitUntilShown();
        rt().SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, false);
        QVERIFY(restoreDisabled());
        QTRY_VERIFY_WITH_TIMEOUT(tray()->geometry().isValid(), 20000);
        clickIcon(1);
        waitUntilShown(false);
    }

    void popupItemsFlagsAndPlace() {
        toTray();
        QStringList items;
        QList<bool> enabled;
        QRect menuGeometry;
        QPoint cursor;
        withPopup([&](QMenu* menu) {
            for (QAction* a : menu->actions()) {
                items << (a->isSeparator() ? QStringLiteral("-") : a->text());
                enabled << a->isEnabled();
            }
            menuGeometry = menu->geometry();
            cursor = QCursor::pos();
            saveScreen("tray_menu.png");
            menu->close();
        });
        QCOMPARE(items, (QStringList{"Melvaro Music 3.2.5.0", "访问Melvaro音乐官网", kRestore, "-",
                                     "关于Melvaro音乐", "Melvaro音乐更新", "退出Melvaro音乐"}));
        QCOMPARE(enabled, (QList<bool>{false, true, true, true, true, true, true}));
        // Right edge 5 px left of the cursor, top 5 px above it, where the
        // screen leaves room (the window manager keeps menus on screen).
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        if (cursor.y() - 5 + menuGeometry.height() <= screen.bottom()) {
            QCOMPARE(menuGeometry.top(), cursor.y() - 5);
        }
        QCOMPARE(menuGeometry.right() + 1, cursor.x() - 5);
    }

    void popupItemActions_data() {
        QTest::addColumn<QString>("item");
        QTest::newRow("web site") << "访问Melvaro音乐官网";
        QTest::newRow("restore") << "回到Melvaro音乐";
        QTest::newRow("about") << "关于Melvaro音乐";
        QTest::newRow("update") << "Melvaro音乐更新";
        QTest::newRow("exit") << "退出Melvaro音乐";
    }

    void popupItemActions() {
        QFETCH(QString, item);
        toTray();
        QPointer<QSystemTrayIcon> icon = tray();
        QSignalSpy unloaded(&rt(), &Runtime::windowUnloaded);
        // The about box and the update answer open from inside the popup's
        // handler; they are looked at and closed by the driver.
        test::ModalDriver closer;
        withPopup([&](QMenu* menu) {
            QAction* action = actionNamed(menu, item);
            QVERIFY(action != nullptr && action->isEnabled());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        });
        if (item == "访问Melvaro音乐官网") {
            QTRY_COMPARE(urls.urls.size(), 1);
            QCOMPARE(urls.urls.first().toString(), QStringLiteral("http://127.0.0.1:9/"));
            QVERIFY(!f->window()->isVisible()); // the window stays in the tray
        } else if (item == kRestore) {
            waitUntilShown();
            QVERIFY(restoreDisabled());
        } else if (item == "关于Melvaro音乐") {
            QVERIFY(closer.waitForBox(10000));
            QCOMPARE(closer.box().className, QStringLiteral("melvaro::skin::SkinMessageBox"));
        } else if (item == "Melvaro音乐更新") {
            // The check fails against the closed local port and says so.
            QVERIFY(closer.waitForBox(30000));
            QCOMPARE(closer.box().className, QStringLiteral("QMessageBox"));
        } else {
            QTRY_COMPARE(unloaded.size(), 1);
            QCOMPARE(unloaded.first().first().toString(), kMainWindow);
            QVERIFY(!rt().IsLoaded(kMainWindow));
            QTRY_VERIFY(icon.isNull()); // the icon goes with the window
        }
    }

    // Where the desktop has no tray (the check is the handlers' seam here),
    // minimizing leaves an ordinary minimized window, still reachable.
    void noTrayMeansOrdinaryMinimize() {
        tray::RegisterHandlers(rt(), [] { return false; });
        waitUntilShown();
        minimizeWithTheFrameButton();
        QTRY_VERIFY_WITH_TIMEOUT(
            f->window()->isMinimized() && test::iconified(f->window()->winId()), 20000);
        QSignalSpy writes(&rt(), &Runtime::propertyWritten);
        QTRY_VERIFY(f->window()->isVisible());
        QVERIFY(writes.isEmpty());
        QVERIFY(restoreDisabled());
        f->window()->showNormal();
        waitUntilShown(false);
    }
};

MELVARO_TEST_MAIN(TrayTest)
#include "tst_tray.moc"
