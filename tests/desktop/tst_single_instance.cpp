// One running program per profile, with the real executable on a real X display:
// a second start hands over to the first and ends; a crash leaves nothing
// that stops the next start.
#include "support/Processes.h"
#include "support/XWindows.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>
#include <optional>

using melvaro::test::endProcess;
using melvaro::test::runProcess;

namespace {

const QString kCaption = QStringLiteral("Melvaro音乐 V3.2");

QString findMainWindow() {
    return melvaro::test::findWindow(kCaption);
}

// xdotool prints window ids in decimal.
QString activeWindow() {
    return runProcess("xdotool", {"getactivewindow"}).text();
}

// Minimized, or hidden into the tray where there is one (the window is then
// unmapped, and the window manager drops its state).
bool isOutOfSight(const QString& window) {
    return melvaro::test::xprop(window, "_NET_WM_STATE").contains("_NET_WM_STATE_HIDDEN") ||
           !runProcess("xwininfo", {"-id", window}).text().contains("Map State: IsViewable");
}

// The running instance's socket, kept with the browser profile.
QString profileSocket() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/melvaro/browser/instance");
}

void startProgram(QProcess& p, const QProcessEnvironment& env = {}) {
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!env.isEmpty()) {
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(MELVARO_EXE), {});
}

void closeProgram(QProcess& p) {
    endProcess(p);
}

// An X display of its own, for a start from another display.
class OtherDisplay {
public:
    OtherDisplay() {
        xvfb_.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                     QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("640x480x24")});
        QByteArray out;
        // Xvfb writes its display number once it takes connections.
        [[maybe_unused]] const bool ready = QTest::qWaitFor(
            [&] {
                out += xvfb_.readAllStandardOutput();
                return out.contains('\n') || xvfb_.state() == QProcess::NotRunning;
            },
            30000);
        if (out.contains('\n')) {
            name_ = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
        }
    }
    ~OtherDisplay() { endProcess(xvfb_); }
    OtherDisplay(const OtherDisplay&) = delete;
    OtherDisplay& operator=(const OtherDisplay&) = delete;
    QString name() const { return name_; }

private:
    QProcess xvfb_;
    QString name_;
};

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void secondStartBringsTheFirstWindowForward_data() {
        QTest::addColumn<bool>("firstHasRuntimeDir");
        QTest::addColumn<bool>("secondHasRuntimeDir");
        QTest::addColumn<bool>("secondOnOtherDisplay");
        QTest::newRow("both with XDG_RUNTIME_DIR") << true << true << false;
        QTest::newRow("second without XDG_RUNTIME_DIR and TMPDIR") << true << false << false;
        QTest::newRow("first without XDG_RUNTIME_DIR and TMPDIR") << false << true << false;
        QTest::newRow("second from another display, without XDG_RUNTIME_DIR")
            << true << false << true;
    }

    // One copy per profile, whatever each start's environment: a start from
    // a shell without a runtime folder (su -, ssh) finds the desktop's copy.
    void secondStartBringsTheFirstWindowForward() {
        QFETCH(bool, firstHasRuntimeDir);
        QFETCH(bool, secondHasRuntimeDir);
        QFETCH(bool, secondOnOtherDisplay);
        QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
        bare.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        bare.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        QProcess first;
        startProgram(first, firstHasRuntimeDir ? QProcessEnvironment() : bare);
        QVERIFY(first.waitForStarted());
        const QString window = findMainWindow();
        QVERIFY2(!window.isEmpty(), "the main window did not appear");
        const melvaro::test::ProcessResult minimized =
            runProcess("xdotool", {"windowminimize", "--sync", window});
        QVERIFY2(minimized.succeeded(), qPrintable(minimized.describe()));
        QTRY_VERIFY_WITH_TIMEOUT(isOutOfSight(window), 20000);

        // The running copy comes forward on its own display: the profile
        // serves one process only, and that one plays the music.
        std::optional<OtherDisplay> other;
        QProcessEnvironment secondEnv =
            secondHasRuntimeDir ? QProcessEnvironment::systemEnvironment() : bare;
        if (secondOnOtherDisplay) {
            other.emplace();
            QVERIFY2(!other->name().isEmpty(), "the other display did not start");
            secondEnv.insert(QStringLiteral("DISPLAY"), other->name());
        }
        QProcess second;
        startProgram(second, secondEnv);
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(!isOutOfSight(window), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), window, 20000);
        const melvaro::test::WindowSearch shown = melvaro::test::searchWindows(kCaption);
        QVERIFY(shown.clean);
        QCOMPARE(shown.windows, QStringList{window});
        QCOMPARE(first.state(), QProcess::Running);
        if (const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            runProcess("import", {"-window", "root", dir + "/single_instance_forward.png"});
        }
        closeProgram(first);
    }

    void startAfterACrashWorks() {
        QProcess crashed;
        startProgram(crashed);
        QVERIFY(crashed.waitForStarted());
        QVERIFY2(!findMainWindow().isEmpty(), "the main window did not appear");
        crashed.kill(); // SIGKILL: the socket file stays behind
        QVERIFY(crashed.waitForFinished(30000));
        QTRY_VERIFY_WITH_TIMEOUT(melvaro::test::windowGone(kCaption), 30000);
        QVERIFY(QFile::exists(profileSocket()));

        QProcess next;
        startProgram(next);
        QVERIFY(next.waitForStarted());
        QVERIFY2(!findMainWindow().isEmpty(), "the next start showed no window");
        QCOMPARE(next.state(), QProcess::Running);
        // And it is the running instance now: a further start hands over.
        QProcess further;
        startProgram(further);
        QVERIFY(further.waitForFinished(60000));
        QCOMPARE(further.exitCode(), 0);
        QCOMPARE(next.state(), QProcess::Running);
        closeProgram(next);
    }

    void windowClassMatchesTheDesktopEntry() {
        QProcess p;
        startProgram(p);
        QVERIFY(p.waitForStarted());
        const QString window = findMainWindow();
        QVERIFY(!window.isEmpty());
        // WM_CLASS(STRING) = "melvaro", "melvaro"; the entry says StartupWMClass=melvaro.
        const QString wmClass = melvaro::test::xprop(window, "WM_CLASS");
        QVERIFY2(wmClass.endsWith(QStringLiteral("\"melvaro\"")), qPrintable(wmClass));
        QFile entry(QStringLiteral(DESKTOP_ENTRY));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(entry.readAll())
                    .contains(QStringLiteral("\nStartupWMClass=melvaro\n")));
        closeProgram(p);
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
