// The real program's lifetime with the control bar open: closing the main
// window leaves the process running with the bar alone; closing the bar ends it.
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace {

QString run(const QString& program, const QStringList& args, int timeoutMs = 30000) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The visible windows with this title. xdotool walks the window tree and
// exits, having printed nothing, on the X error it gets when a window
// vanishes during the walk (the program makes and drops windows as it starts
// and ends): that walk gave no answer, and the search is made again.
QStringList visibleWindows(const QString& title) {
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QProcess p;
        p.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", title});
        if (!p.waitForFinished(int(deadline.remainingTime()))) {
            p.kill();
            p.waitForFinished();
            break;
        }
        if (!p.readAllStandardError().contains("X Error of failed request")) {
            return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        }
    }
    return {};
}

QString findWindow(const QString& title) {
    QString window;
    (void)QTest::qWaitFor(
        [&] {
            window = visibleWindows(title).value(0);
            return !window.isEmpty();
        },
        60000);
    return window;
}

bool windowShown(const QString& title) {
    return !visibleWindows(title).isEmpty();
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
        run("xdotool", {"mousemove", "--window", window, "450", "47", "click", "1"});
        const QString bar = findWindow("Melvaro Music TaskBar");
        QVERIFY2(!bar.isEmpty(), "the control bar did not appear");

        // The main window's own close button, top right (the tray menu's exit
        // item unloads it the same way; the suites of the tray test that).
        run("xdotool", {"mousemove", "--window", window, "790", "10", "click", "1"});
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown("Melvaro音乐 V3.2"), 20000);
        QCOMPARE(melvaro.state(), QProcess::Running);
        QVERIFY(windowShown("Melvaro Music TaskBar"));

        // The bar's close button, top right.
        run("xdotool", {"mousemove", "--window", bar, "360", "10", "click", "1"});
        QVERIFY(melvaro.waitForFinished(30000));
        QCOMPARE(melvaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(melvaro.exitCode(), 0);
    }
};

QTEST_MAIN(BarProcessTest)
#include "tst_bar_process.moc"
