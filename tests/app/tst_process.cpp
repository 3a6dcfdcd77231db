// The real executable and the start-up code in their own processes.
#include <QDir>
#include <QFileInfo>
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

// xdotool's --sync gives up when a window vanishes while it searches, so
// search again until the window is there.
QString findWindow(const QString& name) {
    QString window;
    (void)QTest::qWaitFor(
        [&] {
            window =
                run("xdotool", {"search", "--onlyvisible", "--name", name}).section('\n', 0, 0);
            return !window.isEmpty();
        },
        60000);
    return window;
}

} // namespace

class ProcessTest : public QObject {
    Q_OBJECT

private slots:
    void closingTheWindowEndsTheProgram() {
        QProcess melvaro;
        melvaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        melvaro.start(QStringLiteral(MELVARO_EXE), {});
        QVERIFY(melvaro.waitForStarted());
        const QString window = findWindow(QStringLiteral("Melvaro音乐 V3.2"));
        QVERIFY2(!window.isEmpty(), "the main window did not appear");
        QCOMPARE(melvaro.state(), QProcess::Running);
        // The close button of the skinned frame, top right.
        run("xdotool", {"mousemove", "--window", window, "790", "10", "click", "1"});
        QVERIFY(melvaro.waitForFinished(30000));
        QCOMPARE(melvaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(melvaro.exitCode(), 0);
    }

    void hiddenWindowKeepsItRunningAndExitRoutineRunsOnce() {
        const QString probe = QStringLiteral(EXIT_PROBE_EXE);
        QProcess p;
        p.setWorkingDirectory(QDir::rootPath());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(probe, {});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), "cwd " + QFileInfo(probe).absolutePath());
        QVERIFY(lines.contains("alive while hidden"));
        QVERIFY(lines.contains("loop ended 0"));
        QCOMPARE(lines.count("preview texts released"), 1);
        QCOMPARE(lines.last(), QStringLiteral("preview texts released"));
    }
};

QTEST_MAIN(ProcessTest)
#include "tst_process.moc"
