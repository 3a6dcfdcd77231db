// The real executable and the start-up code in their own processes.
#include "support/Processes.h"
#include "support/XWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using melvaro::test::findWindow;
using melvaro::test::runProcess;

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
        const melvaro::test::ProcessResult click =
            runProcess("xdotool", {"mousemove", "--window", window, "790", "10", "click", "1"});
        QVERIFY2(click.succeeded(), qPrintable(click.describe()));
        QVERIFY(melvaro::test::ended(melvaro));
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
