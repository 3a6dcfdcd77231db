// The real program's lifetime with the control bar open: closing the main
// window leaves the process running with the bar alone; closing the bar ends it.
#include "support/Processes.h"
#include "support/XWindows.h"

#include <QProcess>
#include <QTest>

using melvaro::test::clickAt;
using melvaro::test::findWindow;
using melvaro::test::windowGone;
using melvaro::test::windowShown;

namespace {

// Starts the program, opens the bar from 控制台 and closes the main window
// with its own close button (the tray menu's exit item unloads it the same
// way; the suites of the tray test that): the program runs with the bar
// alone. The bar's window, or empty when a step failed.
QString startWithTheBarAlone(QProcess& melvaro) {
    melvaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    melvaro.start(QStringLiteral(MELVARO_EXE), {});
    const QString window = melvaro.waitForStarted() ? findWindow("Melvaro音乐 V3.2") : QString();
    if (window.isEmpty() || !clickAt(window, 450, 47)) {
        return {};
    }
    const QString bar = findWindow("Melvaro Music TaskBar");
    if (bar.isEmpty() || !clickAt(window, 790, 10) ||
        !QTest::qWaitFor([] { return windowGone("Melvaro音乐 V3.2"); }, 20000)) {
        return {};
    }
    return bar;
}

} // namespace

class BarProcessTest : public QObject {
    Q_OBJECT

private slots:
    void closeMainWindowWithBarOpenThenCloseBar() {
        QProcess melvaro;
        const QString bar = startWithTheBarAlone(melvaro);
        QVERIFY2(!bar.isEmpty(), "the program did not come to run with the bar alone");
        QCOMPARE(melvaro.state(), QProcess::Running);
        QTRY_VERIFY(windowShown("Melvaro Music TaskBar"));

        // The bar's close button, top right.
        QVERIFY(clickAt(bar, 360, 10));
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(melvaro.exitCode(), 0);
    }

    // A start while only the bar is open hands over to the running copy,
    // which loads a new main window as at start-up.
    void startWithOnlyTheBarShowsTheMainWindow() {
        QProcess melvaro;
        const QString bar = startWithTheBarAlone(melvaro);
        QVERIFY2(!bar.isEmpty(), "the program did not come to run with the bar alone");

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(MELVARO_EXE), {});
        QVERIFY(melvaro::test::ended(second));
        QCOMPARE(second.exitCode(), 0);
        const QString again = findWindow("Melvaro音乐 V3.2");
        QVERIFY2(!again.isEmpty(), "the second start showed no main window");
        QTRY_VERIFY(windowShown("Melvaro音乐 V3.2"));
        QCOMPARE(melvaro.state(), QProcess::Running);
        QVERIFY(clickAt(again, 790, 10));
        QTRY_VERIFY_WITH_TIMEOUT(windowGone("Melvaro音乐 V3.2"), 20000);
        QVERIFY(clickAt(bar, 360, 10));
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(melvaro.exitCode(), 0);
    }
};

QTEST_MAIN(BarProcessTest)
#include "tst_bar_process.moc"
