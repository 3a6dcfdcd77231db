// Trays that come and go, on a desktop that starts with none (the suite runs
// without the display's tray and starts its own): minimizing stays an
// ordinary minimize while there is no tray; a tray that starts later gets
// the icon, and minimize hides to it from then on; a tray that ends and
// starts again while the window is in it gets the icon back.
#include "runtime/skin/SkinFrame.h"
#include "shell/MainForm.h"
#include "support/AppFixture.h"
#include "support/Processes.h"
#include "support/TestMain.h"
#include "support/TrayIcons.h"
#include "support/XWindows.h"

#include <QProcess>
#include <QSystemTrayIcon>

using namespace melvaro;
using namespace melvaro::shell;

class TrayLaterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> f;
    QProcess trayer;

    QSystemTrayIcon* tray() {
        return qobject_cast<QSystemTrayIcon*>(f->rt().Control(kMainWindow, mw::Tray));
    }

    void startTray() {
        trayer.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype",
                                                "request", "--height", "24"});
        QVERIFY(trayer.waitForStarted());
        // Running, not only started: it owns the tray selection.
        const test::ProcessResult ready =
            test::runProcess(qEnvironmentVariable("MELVARO_X_READY"), {"60", "desktop"}, 70000);
        QVERIFY2(ready.succeeded(), qPrintable(ready.describe()));
    }
    void stopTray() {
        test::endProcess(trayer);
        QTRY_VERIFY_WITH_TIMEOUT(!test::xembedTrayRuns(), 20000);
    }

    void minimize() {
        auto* frame = f->find<skin::SkinFrame>(mw::Frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->minimizeButtonRect().center());
    }
    void minimizeToTray() {
        minimize();
        QTRY_VERIFY_WITH_TIMEOUT(!f->window()->isVisible(), 20000);
        QVERIFY(tray()->isVisible());
    }
    void restoreWithAClick() {
        QVERIFY2(test::pointAtIcon(tray()), "the pointer never reached the tray icon");
        QVERIFY(test::clickAlone(1));
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->isVisible() && !f->window()->isMinimized(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->windowHandle()->isExposed(), 20000);
    }

private slots:
    void init() {
        QVERIFY2(!test::xembedTrayRuns(), "the display has a tray of its own");
        f = std::make_unique<test::AppFixture>();
        QVERIFY(f->waitUntilReady());
    }
    void cleanup() {
        f.reset();
        stopTray();
    }

    void trayStartsAfterTheProgram() {
        QVERIFY(tray()->isVisible());
        QVERIFY(test::iconWindow() == nullptr);
        // No tray: an ordinary minimize, the window still reachable.
        minimize();
        // Once the window manager has iconified it: Qt says it is minimized
        // from the request on, and the manager's iconify landing after
        // showNormal() would minimize it again.
        QTRY_VERIFY_WITH_TIMEOUT(
            f->window()->isMinimized() && test::iconified(f->window()->winId()), 20000);
        QCoreApplication::sendPostedEvents(&f->rt(), QEvent::MetaCall); // the queued size event
        QVERIFY(f->window()->isVisible());
        f->window()->showNormal();
        QTRY_VERIFY_WITH_TIMEOUT(f->window()->windowHandle()->isExposed(), 20000);

        startTray();
        QTRY_VERIFY_WITH_TIMEOUT(test::iconInTray(tray()), 20000);
        minimizeToTray();
        restoreWithAClick();
    }

    void trayRestartsWhileInTheTray() {
        startTray();
        QTRY_VERIFY_WITH_TIMEOUT(test::iconInTray(tray()), 20000);
        minimizeToTray();
        stopTray();
        startTray();
        QTRY_VERIFY_WITH_TIMEOUT(test::iconInTray(tray()), 20000);
        restoreWithAClick();
        minimizeToTray();
    }
};

MELVARO_TEST_MAIN(TrayLaterTest)
#include "tst_tray_later.moc"
