// The control bar as a user meets it under a real window manager: opening
// and placement, the second click, the three check boxes, the lock and the
// bar's independence from the main window.
#include "controlbar/ControlBarForm.h"
#include "controlbar/ControlBarHandlers.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinControls.h"
#include "runtime/skin/SkinFrame.h"
#include "support/AppFixture.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"
#include "support/XWindows.h"

#include <QAbstractButton>
#include <QDir>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>

using namespace melvaro;
using namespace melvaro::shell;
using namespace melvaro::controlbar;

namespace {

// Clicks through the control bar of a whole program started by AppFixture and checks the outcome
// in its widgets, in the Runtime's properties and in what the window manager reports. Each test
// starts a new program in init, opens the bar with openBar through the main window's console
// button, and looks controls up by name in whatever bar the Runtime has loaded. Where the order of
// property writes matters, a QSignalSpy on the Runtime records them and barWrites turns them into
// a list that can be compared whole.
struct Write {
    QString control;
    int index;
    bool value;
    // QCOMPARE on two lists needs this to compare their elements.
    bool operator==(const Write&) const = default;
};

// Keeps the order of the signals and drops writes to other windows, such as those a click on the
// bar causes in the main window. The signal carries window, control, property index and value, in
// that order.
QList<Write> barWrites(const QSignalSpy& spy) {
    QList<Write> writes;
    for (const QList<QVariant>& w : spy) {
        if (w.at(0).toString() == kControlBarWindow) {
            writes.append({w.at(1).toString(), w.at(2).toInt(), w.at(3).toBool()});
        }
    }
    return writes;
}

} // namespace

namespace QTest {
// Lets a failed QCOMPARE print the differing element in readable form. QtTest frees the returned
// text with delete[], and the byte array behind constData() dies with this statement, hence the
// copy by qstrdup.
template <> char* toString(const Write& w) {
    return qstrdup(QStringLiteral("%1 %2 = %3")
                       .arg(w.control)
                       .arg(w.index)
                       .arg(w.value ? "true" : "false")
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class ControlBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;

    // Valid only between init and cleanup, while the fixture exists.
    Runtime& rt() { return f->rt(); }
    // Asked anew each time, because closing and reopening the bar makes another widget; a kept
    // pointer would outlive its window.
    QWidget* bar() { return rt().Window(kControlBarWindow); }
    // The bar must be loaded. The default type covers both push buttons and check boxes; a wrong
    // name or type gives null.
    template <typename T = QAbstractButton> T* barControl(const QString& name) {
        return bar()->findChild<T*>(name);
    }
    // Reads the tick as the program sees it, through the Runtime, rather than from the widget.
    bool ticked(const QString& box) {
        return rt().GetProperty(kControlBarWindow, box, prop::Check::Checked).toBool();
    }
    bool closeButtonShown() {
        return rt().GetProperty(kControlBarWindow, cb::Frame, prop::Frame::ControlButtons).toBool();
    }

    void openBar() {
        auto* console = f->find<QAbstractButton>(mw::ConsoleButton);
        QVERIFY(console != nullptr);
        QTest::mouseClick(console, Qt::LeftButton);
        QVERIFY(bar() != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(bar()->isVisible() && bar()->windowHandle()->isExposed(), 20000);
    }

    // Aims ten pixels in from the left edge, at half height. A plain Qt check box answers only
    // over its box and text, so the middle of a wide one could miss.
    void click(const QString& name) {
        auto* control = barControl(name);
        QVERIFY2(control != nullptr, qPrintable(name));
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(10, control->height() / 2));
    }

    // Works only while the close button is shown; with NoClose ticked the same click does nothing.
    // The bar may unload a little after the click, hence the polling.
    void closeBarWithItsButton() {
        auto* frame = barControl<skin::SkinFrame>(cb::Frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->closeButtonRect().center());
        QTRY_VERIFY(!rt().IsLoaded(kControlBarWindow));
    }

    // The bar as its widgets draw it now (a screen grab may predate the
    // repaint of a change just made).
    static void save(QWidget* w, const QString& name) {
        // Without this variable no picture is written, and the tests run the same.
        const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            w->grab().save(dir + "/" + name);
        }
    }

private slots:
    void init() {
        f = std::make_unique<test::AppFixture>();
        // The console button that openBar presses sits in this window, so every test waits for it
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->isVisible(), 20000);
    }
    void cleanup() { f.reset(); }

    // Run alone with other screen widths and with two monitors, the primary
    // on the right (see CMakeLists.txt): the bar at the middle of the primary
    // screen's top edge, the main window and the boxes centred on it.
    void placement() {
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        // Spans all monitors together, while geometry() above is the primary screen alone; the two
        // differ only with more than one monitor.
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        // Gives 0 when the variable is unset or no number, which skips the check. A screen 1024
        // wide starting at 0 would expect 512.
        const int expected = qEnvironmentVariableIntValue("MELVARO_EXPECTED_BAR_LEFT");
        if (expected != 0) {
            QCOMPARE(primary.left() + primary.width() / 2, expected);
        }
        if (qEnvironmentVariableIsSet("MELVARO_XVFB_MONITORS")) {
            QCOMPARE(QGuiApplication::screens().size(), 2);
            // Something must lie left of the primary, or the two-monitor run would not test an
            // offset origin.
            QVERIFY2(primary.left() > desktop.left(), "the primary is the monitor on the right");
        }
        QVERIFY(f->waitUntilReady());
        // Centres an 810 by 616 window: on a 1280 by 1024 screen at 0,0 that is 235,204. Polled,
        // as the window manager may move the window after it is shown.
        QTRY_COMPARE(f->window()->pos(), QPoint(primary.left() + (primary.width() - 810) / 2,
                                                primary.top() + (primary.height() - 616) / 2));
        QCOMPARE(f->window()->screen(), QGuiApplication::primaryScreen());

        openBar();
        // The bar's left edge, not its centre, stands at the middle of the screen. With a primary
        // 1024 wide that starts at 1280, this is 1280 + 512 = 1792.
        const QPoint barPlace(primary.left() + primary.width() / 2, primary.top());
        QCOMPARE(bar()->size(), QSize(380, 150));
        QTRY_COMPARE(bar()->pos(), barPlace);
        QCOMPARE(rt().GetProperty(kControlBarWindow, kControlBarWindow, prop::Common::Left).toInt(),
                 barPlace.x());
        QCOMPARE(rt().GetProperty(kControlBarWindow, kControlBarWindow, prop::Common::Top).toInt(),
                 barPlace.y());
        QVERIFY(
            rt().GetProperty(kControlBarWindow, kControlBarWindow, prop::Window::TopMost).toBool());
        // Its own top-level window, not owned by the main window, no taskbar button.
        QCOMPARE(bar()->parentWidget(), nullptr);
        // A transient parent would tie the two windows together for the window manager, which
        // could then minimize or raise them as a group.
        QCOMPARE(bar()->windowHandle()->transientParent(), nullptr);
        QVERIFY(bar()->windowFlags() & Qt::WindowStaysOnTopHint);
        // The window manager keeps it above, and taskbars and pagers skip it
        // (they list the main window).
        QTRY_VERIFY_WITH_TIMEOUT(test::keptAbove(bar()->winId()), 20000);
        const QString barState = test::xprop(bar()->winId(), QStringLiteral("_NET_WM_STATE"));
        QVERIFY2(barState.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")),
                 qPrintable(barState));
        QVERIFY2(barState.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")),
                 qPrintable(barState));
        QVERIFY(!test::xprop(f->window()->winId(), QStringLiteral("_NET_WM_STATE"))
                     .contains(QStringLiteral("SKIP_TASKBAR")));
        QCOMPARE(GetScreenWidth(), primary.width());
        QCOMPARE(PrimaryScreenGeometry(), primary);
        save(bar(), "control_bar.png");

        // A message box, plain and skinned, opens on the primary screen
        // whichever monitor the pointer is on.
        QCursor::setPos(desktop.topLeft() + QPoint(5, 5));
        // Judges by the centre of the frame, so a box counts as being on the monitor that holds
        // its middle.
        const auto onPrimary = [&](QWidget* box) {
            QVERIFY(QTest::qWaitForWindowExposed(box, 20000));
            // The window manager reports the frame's final place a moment
            // after the box is shown.
            QTRY_VERIFY2_WITH_TIMEOUT(
                primary.contains(box->frameGeometry().center()),
                qPrintable(QStringLiteral("%1 at %2,%3")
                               .arg(QString::fromLatin1(box->metaObject()->className()))
                               .arg(box->frameGeometry().x())
                               .arg(box->frameGeometry().y())),
                5000);
        };
        {
            // Each box gets its own driver, with the check in place before the box is asked for;
            // the scope ends the driver before the next box.
            test::ModalDriver driver;
            driver.onShown(onPrimary);
            rt().ShowMessageBoxAsync(QStringLiteral("放在主屏幕上"), box::Ok, {}, {});
            QVERIFY(driver.waitForBox(20000));
        }
        {
            test::ModalDriver driver;
            driver.onShown(onPrimary);
            rt().ShowSkinnedMessageBox(QStringLiteral("放在主屏幕上"), box::Ok,
                                       QStringLiteral("信息："), {});
            QVERIFY(driver.waitForBox(20000));
        }
    }

    void startsFreshWithItsForm() {
        openBar();
        for (const QString& box : {cb::HideMainWindow, cb::Lock, cb::NoClose}) {
            QVERIFY(!ticked(box));
            QVERIFY(barControl(box)->isEnabled());
        }
        for (const QString& button : {cb::VolumeUp, cb::VolumeDown, cb::Mute}) {
            QVERIFY(barControl(button)->isEnabled());
        }
        QCOMPARE(barControl(cb::HideMainWindow)->text(), QStringLiteral("隐藏盒子窗口"));
        QCOMPARE(barControl(cb::Lock)->text(), QStringLiteral("锁定控制台"));
        QCOMPARE(barControl(cb::NoClose)->text(), QStringLiteral("禁止关闭"));
        QCOMPARE(barControl(cb::Mute)->text(), QStringLiteral("静音/恢复"));
        auto* frame = barControl<skin::SkinFrame>(cb::Frame);
        QCOMPARE(frame->title(), QStringLiteral("Melvaro Music TaskBar"));
        QVERIFY(closeButtonShown());
    }

    void secondClickNeitherDuplicatesNorMoves() {
        openBar();
        QWidget* first = bar();
        // Moves the bar away from its opening place, so that a bar placed again by the second
        // click would show.
        rt().PlaceWindow(kControlBarWindow, 100, 200);
        QTRY_COMPARE(bar()->pos(), QPoint(100, 200));
        // The tick marks this form's state; a form built anew would have lost it.
        click(cb::NoClose);
        // Made after the first opening, so it records only a further load, and there must be none.
        QSignalSpy loaded(&rt(), &Runtime::windowLoaded);
        openBar();
        QCOMPARE(bar(), first);
        QVERIFY(loaded.isEmpty());
        QCOMPARE(bar()->pos(), QPoint(100, 200));
        QVERIFY(ticked(cb::NoClose));
        // A minimized bar comes back.
        bar()->showMinimized();
        QTRY_VERIFY(bar()->isMinimized());
        openBar();
        QTRY_VERIFY(!bar()->isMinimized());
        QCOMPARE(bar(), first);
    }

    void hideMainWindowBox() {
        openBar();
        // The icon is a control of the main window, yet it has to stay visible while that window
        // is hidden.
        auto* icon = qobject_cast<QSystemTrayIcon*>(rt().Control(kMainWindow, mw::Tray));
        click(cb::HideMainWindow);
        QVERIFY(ticked(cb::HideMainWindow));
        QTRY_VERIFY(!f->window()->isVisible());
        QVERIFY(icon->isVisible());
        click(cb::HideMainWindow);
        QVERIFY(!ticked(cb::HideMainWindow));
        QTRY_VERIFY(f->window()->isVisible());
        QVERIFY(icon->isVisible());
    }

    void noCloseBox() {
        openBar();
        click(cb::NoClose);
        QVERIFY(!closeButtonShown());
        // The hidden close button is inert.
        auto* frame = barControl<skin::SkinFrame>(cb::Frame);
        // The frame still gives the button's rectangle while the button is hidden, so the click
        // lands where it used to be.
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->closeButtonRect().center());
        QVERIFY(rt().IsLoaded(kControlBarWindow));
        click(cb::NoClose);
        QVERIFY(closeButtonShown());
    }

    void lockWritesInOrder_data() {
        QTest::addColumn<bool>("locking");
        QTest::newRow("lock") << true;
        QTest::newRow("unlock") << false;
    }

    void lockWritesInOrder() {
        QFETCH(bool, locking);
        openBar();
        // The unlock row needs a locked bar to start from. This click comes before the spy is
        // made, so its writes stay out of the list.
        if (!locking) {
            click(cb::Lock);
        }
        QSignalSpy writes(&rt(), &Runtime::propertyWritten);
        click(cb::Lock);
        QCOMPARE(ticked(cb::Lock), locking);
        // Unlocking writes the three buttons in the same order but the last three controls in
        // reverse. One index has its own meaning per kind of control: on locking, 17 is true for
        // the two check boxes and false for the frame, whose close button goes.
        const QList<Write> expected =
            locking ? QList<Write>{{cb::VolumeUp, 15, true}, {cb::VolumeDown, 15, true},
                                   {cb::Mute, 15, true},     {cb::NoClose, 17, true},
                                   {cb::Frame, 17, false},   {cb::HideMainWindow, 17, true}}
                    : QList<Write>{{cb::VolumeUp, 15, false}, {cb::VolumeDown, 15, false},
                                   {cb::Mute, 15, false},     {cb::HideMainWindow, 17, false},
                                   {cb::Frame, 17, true},     {cb::NoClose, 17, false}};
        // Compares the whole list, so a missing, extra or swapped write to the bar fails.
        QCOMPARE(barWrites(writes), expected);
    }

    void lockedBarIgnoresAllButTheLock() {
        openBar();
        click(cb::Lock);
        // Made once the lock is on, so whatever it records would come from the disabled controls
        // clicked below.
        QSignalSpy writes(&rt(), &Runtime::propertyWritten);
        for (const QString& name :
             {cb::VolumeUp, cb::VolumeDown, cb::Mute, cb::HideMainWindow, cb::NoClose}) {
            QVERIFY(!barControl(name)->isEnabled());
            click(name);
        }
        QVERIFY(writes.isEmpty());
        QVERIFY(!ticked(cb::HideMainWindow));
        QVERIFY(!ticked(cb::NoClose));
        // The main window still showing confirms that the click on HideMainWindow had no effect
        // beyond its own tick either.
        QVERIFY(f->window()->isVisible());
        QVERIFY(!closeButtonShown());
        auto* frame = barControl<skin::SkinFrame>(cb::Frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->closeButtonRect().center());
        QVERIFY(rt().IsLoaded(kControlBarWindow));
        save(bar(), "control_bar_locked.png");
        click(cb::Lock);
        QVERIFY(!ticked(cb::Lock));
        QVERIFY(barControl(cb::NoClose)->isEnabled());
        QVERIFY(closeButtonShown());
    }

    // Unlocking shows the close button without looking at the NoClose tick, so the tick and the
    // button can disagree. The next two clicks on NoClose bring them together again: the first
    // unticks it with the button already there, the second ticks it and hides the button.
    void unlockShowsCloseButtonEvenWithNoCloseTicked() {
        openBar();
        click(cb::NoClose);
        QVERIFY(!closeButtonShown());
        click(cb::Lock);
        click(cb::Lock);
        QVERIFY(ticked(cb::NoClose));
        QVERIFY(closeButtonShown());
        click(cb::NoClose); // unticks it; the button stays
        QVERIFY(!ticked(cb::NoClose));
        QVERIFY(closeButtonShown());
        click(cb::NoClose); // ticks it; the button goes
        QVERIFY(!closeButtonShown());
    }

    void closingDiscardsStateAndLeavesMainWindowHidden() {
        openBar();
        click(cb::HideMainWindow);
        click(cb::NoClose);
        rt().PlaceWindow(kControlBarWindow, 100, 200);
        // Unticks NoClose so that the close button is back for the next step. HideMainWindow stays
        // ticked on purpose, as the state that closing has to discard.
        click(cb::NoClose);
        closeBarWithItsButton();
        // Closing the bar does not undo what its box did: the main window stays loaded but hidden.
        QVERIFY(rt().IsLoaded(kMainWindow));
        QVERIFY(!f->window()->isVisible());
        openBar();
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        QTRY_COMPARE(bar()->pos(), QPoint(primary.left() + primary.width() / 2, primary.top()));
        // The new bar starts unticked although the main window is still hidden; its boxes do not
        // take their state from the window.
        QVERIFY(!ticked(cb::HideMainWindow));
        QVERIFY(!ticked(cb::NoClose));
        QVERIFY(closeButtonShown());
    }

    void barOutlivesTheMainWindow() {
        openBar();
        QSignalSpy unloaded(&rt(), &Runtime::windowUnloaded);
        rt().UnloadWindow(kMainWindow);
        // From here on the main window is gone, so the rest of the test works through the Runtime
        // and the bar alone.
        QTRY_COMPARE(unloaded.size(), 1);
        QVERIFY(rt().IsLoaded(kControlBarWindow));
        QVERIFY(bar()->isVisible());
        // Writes to the gone main window are only stored: no error.
        click(cb::HideMainWindow);
        click(cb::HideMainWindow);
        QVERIFY(!ticked(cb::HideMainWindow));
        QVERIFY(!rt().IsLoaded(kMainWindow));
        closeBarWithItsButton();
        // With the bar gone too, no window of the program is left loaded.
        QVERIFY(rt().LoadedWindows().empty());
    }

    // The window manager's stacking: the bar stays above the main window
    // after the main window was topmost and stopped being it, even when the
    // main window is raised.
    void barStaysTopmostWhenMainWindowIsNot() {
        openBar();
        const WId main = f->window()->winId();
        // Topmost is switched on and off again because each change makes the window manager
        // restack, and the bar must come out above after both.
        rt().SetProperty(kMainWindow, kMainWindow, prop::Window::TopMost, true);
        QTRY_VERIFY_WITH_TIMEOUT(test::keptAbove(main), 20000);
        rt().SetProperty(kMainWindow, kMainWindow, prop::Window::TopMost, false);
        QTRY_VERIFY_WITH_TIMEOUT(!test::keptAbove(main), 20000);
        f->window()->raise();
        f->window()->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(test::keptAbove(bar()->winId()), 20000);
        // keptAbove asks about the state the window manager holds for the bar, this about the
        // actual order of the two windows; the bar needs both.
        QTRY_VERIFY_WITH_TIMEOUT(test::stackedAbove(bar()->winId(), main), 20000);
        QVERIFY(
            rt().GetProperty(kControlBarWindow, kControlBarWindow, prop::Window::TopMost).toBool());
        QVERIFY(bar()->isVisible());
    }

    void minimizingMainWindowLeavesTheBar() {
        openBar();
        auto* frame = f->find<skin::SkinFrame>(mw::Frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->minimizeButtonRect().center());
        // Qt counts a merely minimized window as visible, so this passes only when the frame's
        // minimize button hides the main window altogether.
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->isVisible(), 20000);
        QVERIFY(bar()->isVisible());
        QVERIFY(!bar()->isMinimized());
        // Visible and not minimized are Qt's own flags; exposure shows that the bar is really on
        // the screen.
        QTRY_VERIFY(bar()->windowHandle()->isExposed());
    }
};

MELVARO_TEST_MAIN(ControlBarTest)
#include "tst_control_bar.moc"
