// The real program's lifetime with the control bar open: closing the main
// window leaves the process running with the bar alone; closing the bar ends it.
#include "support/Processes.h"
#include "support/XWindows.h"

#include <QProcess>
#include <QTest>

using melvaro::test::findWindow;
using melvaro::test::windowGone;
using melvaro::test::windowShown;

namespace {

// Clicks at a place of a window, given by xdotool's id.
bool clickAt(const QString& window, int x, int y) {
    return melvaro::test::runProcess("xdotool",
                                     {"mousemove", "--window", window, QString::number(x),
                                      QString::number(y), "click", "1"})
        .succeeded();
}

} // namespace

class BarProcessTest : public QObject {
    Q_OBJECT

private slots:
    void closeMainWindowWithBarOpenThenCloseBar() {
        QProcess melvaro;
        melvaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        melvaro.start(QStringLiteral(MELVARO_EXE), {});
        QVERIFY(melvaro.waitForStarted());
        const QString window = findWindow("Melvaro音乐 V3.2");
        QVERIFY2(!window.isEmpty(), "the main window did not appear");

        // 控制台 on the navigation bar opens the bar.
        QVERIFY(clickAt(window, 450, 47));
        const QString bar = findWindow("Melvaro Music TaskBar");
        QVERIFY2(!bar.isEmpty(), "the control bar did not appear");

        // The main window's own close button, top right (the tray menu's exit
        // item unloads it the same way; the suites of the tray test that).
        QVERIFY(clickAt(window, 790, 10));
        QTRY_VERIFY_WITH_TIMEOUT(windowGone("Melvaro音乐 V3.2"), 20000);
        QCOMPARE(melvaro.state(), QProcess::Running);
        QTRY_VERIFY(windowShown("Melvaro Music TaskBar"));

        // The bar's close button, top right.
        QVERIFY(clickAt(bar, 360, 10));
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(melvaro.exitCode(), 0);
    }
};

QTEST_MAIN(BarProcessTest)
#include "tst_bar_process.moc"
