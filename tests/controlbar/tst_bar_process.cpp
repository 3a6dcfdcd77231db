// The real program's lifetime with the control bar open: closing the main
// window leaves the process running with the bar alone; closing the bar ends it.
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

QString findWindow(const QString& title) {
    return run("xdotool", {"search", "--sync", "--onlyvisible", "--name", title})
        .section('\n', 0, 0);
}

bool windowShown(const QString& title) {
    return !run("xdotool", {"search", "--onlyvisible", "--name", title}).isEmpty();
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
