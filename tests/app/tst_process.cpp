// The real executable and the start-up code in their own processes.
#include "support/Files.h"
#include "support/ProcessOutput.h"
#include "support/Processes.h"
#include "support/TestHttpServer.h"
#include "support/XWindows.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <csignal>
#include <cstdint>
#include <unistd.h>

using melvaro::test::findWindow;
using melvaro::test::hasRenderer;
using melvaro::test::HttpResponse;
using melvaro::test::Output;
using melvaro::test::runProcess;

namespace {

// Every file and folder below the folders, with its path.
QStringList treeOf(const QStringList& roots) {
    QStringList paths;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            paths << it.next();
        }
    }
    return paths;
}

// Runs the signal probe on the address with the program's own profile until
// the page has loaded, then ends it as a logout does.
bool loadWithOwnProfile(const QString& address, QByteArray& output) {
    return melvaro::test::loadWithProbe(QStringLiteral(SIGNAL_PROBE_EXE), QStringLiteral("-"),
                                        address, output);
}

// The lines of a normal run's standard error that nobody asked for. Run as
// root, the program says that the sandbox is off (and the engine repeats
// it): a warning the user must see.
QStringList unaskedLines(const QString& errors) {
    QStringList lines = errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (::geteuid() == 0) {
        lines.removeAll(QStringLiteral(
            "WARNING: running as root: the embedded browser's sandbox is switched off"));
        lines.removeAll(QStringLiteral("Sandboxing disabled by user."));
    }
    return lines;
}

// A PNG chunk: length, type, data and the checksum over type and data.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data, bool damaged = false) {
    const QByteArray covered = type + data;
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : covered) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    crc ^= 0xFFFFFFFFu;
    if (damaged) {
        crc ^= 0x5a5a5a5au;
    }
    QByteArray chunk(4, '\0');
    qToBigEndian(std::uint32_t(data.size()), chunk.data());
    chunk += covered;
    chunk.resize(chunk.size() + 4);
    qToBigEndian(crc, chunk.data() + chunk.size() - 4);
    return chunk;
}

// A 16 × 16 PNG whose image data fails its checksum.
QByteArray damagedPng() {
    QByteArray header(13, '\0');
    qToBigEndian(std::uint32_t(16), header.data());
    qToBigEndian(std::uint32_t(16), header.data() + 4);
    header[8] = 8; // bits a channel
    header[9] = 2; // RGB
    QByteArray rows;
    for (int y = 0; y < 16; ++y) {
        rows += '\0' + QByteArray(16 * 3, '\x80');
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(rows).mid(4), true) + pngChunk("IEND", {});
}

void addSignalRows() {
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM (logout)") << int(SIGTERM);
    QTest::newRow("SIGHUP (terminal gone)") << int(SIGHUP);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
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
        const melvaro::test::ProcessResult click =
            runProcess("xdotool", {"mousemove", "--window", window, "790", "10", "click", "1"});
        QVERIFY2(click.succeeded(), qPrintable(click.describe()));
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(melvaro.exitCode(), 0);
    }

    void signalEndsTheProgram_data() { addSignalRows(); }

    // The program as installed: a signal ends it in order, with status 0.
    void signalEndsTheProgram() {
        QFETCH(int, sig);
        QProcess melvaro;
        melvaro.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        melvaro.start(QStringLiteral(MELVARO_EXE), {});
        QVERIFY(melvaro.waitForStarted());
        QVERIFY2(!findWindow(QStringLiteral("Melvaro音乐 V3.2")).isEmpty(),
                 "the main window did not appear");
        QVERIFY(::kill(pid_t(melvaro.processId()), sig) == 0);
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitStatus(), QProcess::NormalExit);
        QCOMPARE(melvaro.exitCode(), 0);
    }

    void signalKeepsTheLogin_data() {
        QTest::addColumn<int>("sig");
        QTest::addColumn<bool>("box"); // a message box waits for an answer meanwhile
        QTest::newRow("SIGTERM (logout)") << int(SIGTERM) << false;
        QTest::newRow("SIGHUP (terminal gone)") << int(SIGHUP) << false;
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT) << false;
        QTest::newRow("SIGTERM while a box waits") << int(SIGTERM) << true;
    }

    // A login made a moment before the signal is in the profile at the next
    // start: the signal ends the program as 退出 does, profile written.
    void signalKeepsTheLogin() {
        QFETCH(int, sig);
        QFETCH(bool, box);
        melvaro::test::TestHttpServer server;
        QVERIFY(server.isListening());
        const QByteArray cookie = "login=row" + QByteArray::number(sig);
        server.route("/login", HttpResponse::ok("<!DOCTYPE html><title>login</title>signed in",
                                                "text/html; charset=utf-8")
                                   .cookie(cookie + "; Max-Age=86400; Path=/"));
        server.route("/again", HttpResponse::ok("<!DOCTYPE html><title>again</title>back",
                                                "text/html; charset=utf-8"));
        QTemporaryDir profile;
        QVERIFY(profile.isValid());

        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{profile.path(), server.url(QStringLiteral("/login"))};
        if (box) {
            args << QStringLiteral("box");
        }
        first.start(QStringLiteral(SIGNAL_PROBE_EXE), args);
        Output firstOutput(first);
        QVERIFY2(firstOutput.waitFor(box ? "box" : "loaded"), firstOutput.text().constData());
        QVERIFY(::kill(pid_t(first.processId()), sig) == 0);
        QVERIFY(melvaro::test::ended(first));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        const QList<QByteArray> lines = firstOutput.text().split('\n');
        QVERIFY(lines.contains("signal " + QByteArray::number(sig)));
        QVERIFY(lines.contains("loop ended 0"));

        QByteArray said;
        QVERIFY2(melvaro::test::loadWithProbe(QStringLiteral(SIGNAL_PROBE_EXE), profile.path(),
                                              server.url(QStringLiteral("/again")), said),
                 said.constData());
        const QByteArray sent = melvaro::test::cookieSentFor(server, "/again");
        QVERIFY2(sent.contains(cookie), sent.constData());
    }

    void quietUnlessAsked_data() {
        QTest::addColumn<QString>("debug"); // MELVARO_DEBUG, empty: not set
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("diagnostics"); // the engine's start-up report expected
        QTest::newRow("normal start") << QString() << QStringList() << false;
        QTest::newRow("MELVARO_DEBUG=0") << QStringLiteral("0") << QStringList() << false;
        QTest::newRow("MELVARO_DEBUG=1") << QStringLiteral("1") << QStringList() << true;
        QTest::newRow("--verbose") << QString() << QStringList{QStringLiteral("--verbose")} << true;
    }

    // A normal start says nothing on the standard error; diagnostics come
    // only when asked for.
    void quietUnlessAsked() {
        QFETCH(QString, debug);
        QFETCH(QStringList, args);
        QFETCH(bool, diagnostics);
        QProcess melvaro;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("MELVARO_DEBUG"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        if (!debug.isEmpty()) {
            env.insert(QStringLiteral("MELVARO_DEBUG"), debug);
        }
        melvaro.setProcessEnvironment(env);
        melvaro.start(QStringLiteral(MELVARO_EXE), args);
        QVERIFY(melvaro.waitForStarted());
        QVERIFY2(!findWindow(QStringLiteral("Melvaro音乐 V3.2")).isEmpty(),
                 "the main window did not appear");
        // The help page loads in the background at start.
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.processId()), 60000);
        QVERIFY(::kill(pid_t(melvaro.processId()), SIGTERM) == 0);
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitCode(), 0);

        const QString errors = QString::fromUtf8(melvaro.readAllStandardError());
        if (diagnostics) {
            QVERIFY2(errors.contains(QLatin1String("qt.webenginecontext")), qPrintable(errors));
            return;
        }
        const QStringList lines = unaskedLines(errors);
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void startedProgramsQuietUnlessAsked_data() {
        QTest::addColumn<QString>("program");              // a stand-in, first on PATH
        QTest::addColumn<QList<QPoint>>("clicks");         // in the main window, in turn
        QTest::addColumn<QString>("debug");                // MELVARO_DEBUG, empty: not set
        const QList<QPoint> keyboard{{130, 367}};          // 屏幕键盘 on the Home page
        const QList<QPoint> webSite{{290, 47}, {70, 572}}; // 设置, then 访问官方网站
        QTest::newRow("屏幕键盘, normal run") << QStringLiteral("onboard") << keyboard << QString();
        QTest::newRow("屏幕键盘, MELVARO_DEBUG=1")
            << QStringLiteral("onboard") << keyboard << QStringLiteral("1");
        QTest::newRow("web site link, normal run")
            << QStringLiteral("xdg-open") << webSite << QString();
        QTest::newRow("web site link, MELVARO_DEBUG=1")
            << QStringLiteral("xdg-open") << webSite << QStringLiteral("1");
    }

    // The programs it starts (the on-screen keyboard, the opener and the
    // browser it starts) print on the program's standard error only when
    // diagnostics are asked for.
    void startedProgramsQuietUnlessAsked() {
        QFETCH(QString, program);
        QFETCH(QList<QPoint>, clicks);
        QFETCH(QString, debug);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QByteArray started = QFile::encodeName(bin.filePath(QStringLiteral("started")));
        const QByteArray warning = program.toUtf8() + ": a warning of its own";
        QVERIFY(melvaro::test::writeFile(bin.filePath(program),
                                         "#!/bin/sh\necho '" + warning + "' >&2\necho \"$@\" > '" +
                                             started + ".tmp' && mv '" + started + ".tmp' '" +
                                             started + "'\n",
                                         true));
        QProcess melvaro;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"),
                   bin.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.remove(QStringLiteral("MELVARO_DEBUG"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        if (!debug.isEmpty()) {
            env.insert(QStringLiteral("MELVARO_DEBUG"), debug);
        }
        melvaro.setProcessEnvironment(env);
        melvaro.start(QStringLiteral(MELVARO_EXE), {});
        QVERIFY(melvaro.waitForStarted());
        const QString window = findWindow(QStringLiteral("Melvaro音乐 V3.2"));
        QVERIFY2(!window.isEmpty(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.processId()), 60000);
        for (const QPoint& at : clicks) {
            const melvaro::test::ProcessResult click =
                runProcess("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                                       QString::number(at.y()), "click", "1"});
            QVERIFY2(click.succeeded(), qPrintable(click.describe()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QFile::decodeName(started)), 30000);
        QVERIFY(::kill(pid_t(melvaro.processId()), SIGTERM) == 0);
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitCode(), 0);

        const QString errors = QString::fromUtf8(melvaro.readAllStandardError());
        if (!debug.isEmpty()) {
            QVERIFY2(errors.contains(QString::fromUtf8(warning)), qPrintable(errors));
            return;
        }
        const QStringList lines = unaskedLines(errors);
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void damagedPictureQuietUnlessAsked_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("debug"); // MELVARO_DEBUG, empty: not set
        QTest::addColumn<QString>("says");  // part of what its library says about it
        const QByteArray png = damagedPng();
        // A TIFF header whose directory lies past the end of the file.
        const QByteArray tiff = QByteArray::fromHex("49492a0000100000");
        QTest::newRow("damaged PNG, normal run") << "damaged.png" << png << QString() << QString();
        QTest::newRow("damaged PNG, MELVARO_DEBUG=1")
            << "damaged.png" << png << QStringLiteral("1") << QStringLiteral("CRC error");
        QTest::newRow("damaged TIFF, normal run")
            << "damaged.tif" << tiff << QString() << QString();
        QTest::newRow("damaged TIFF, MELVARO_DEBUG=1")
            << "damaged.tif" << tiff << QStringLiteral("1") << QStringLiteral("directory");
    }

    // A damaged picture chosen as the custom background (自定义图片背景 on
    // the Settings page, its path typed into the dialog) leaves what its
    // decoding library says about it to the diagnostics.
    void damagedPictureQuietUnlessAsked() {
        QFETCH(QString, name);
        QFETCH(QByteArray, picture);
        QFETCH(QString, debug);
        QFETCH(QString, says);
        // In the folder the dialog opens on (the home, as there is no
        // pictures folder), so only its name is typed: a typed path would
        // make the dialog list every folder on the way.
        const QString path = QDir::home().filePath(name);
        QVERIFY(melvaro::test::writeFile(path, picture));
        const auto removePicture = qScopeGuard([&path] { QFile::remove(path); });
        QProcess melvaro;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("MELVARO_DEBUG"));
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
        if (!debug.isEmpty()) {
            env.insert(QStringLiteral("MELVARO_DEBUG"), debug);
        }
        melvaro.setProcessEnvironment(env);
        melvaro.start(QStringLiteral(MELVARO_EXE), {});
        QVERIFY(melvaro.waitForStarted());
        const QString window = findWindow(QStringLiteral("Melvaro音乐 V3.2"));
        QVERIFY2(!window.isEmpty(), "the main window did not appear");
        QTRY_VERIFY_WITH_TIMEOUT(hasRenderer(melvaro.processId()), 60000);
        for (const QPoint& at : {QPoint(290, 47), QPoint(689, 147)}) { // 设置, 自定义图片背景
            const melvaro::test::ProcessResult click =
                runProcess("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                                       QString::number(at.y()), "click", "1"});
            QVERIFY2(click.succeeded(), qPrintable(click.describe()));
        }
        const QString dialog = findWindow(QStringLiteral("打开"));
        QVERIFY2(!dialog.isEmpty(), "the picture dialog did not open");
        for (const QStringList& keys : {QStringList{"windowactivate", "--sync", dialog},
                                        QStringList{"type", "--delay", "20", name},
                                        // Tab leaves the name box, closing the completion list that
                                        // may have opened and would take Return for itself; Return
                                        // then presses the dialog's default button.
                                        QStringList{"key", "Tab"}, QStringList{"key", "Return"}}) {
            const melvaro::test::ProcessResult typed = runProcess("xdotool", keys);
            QVERIFY2(typed.succeeded(), qPrintable(typed.describe()));
        }
        // The background is decoded as the dialog closes, before the signal is seen.
        QTRY_VERIFY_WITH_TIMEOUT(melvaro::test::windowGone(QStringLiteral("打开")), 30000);
        QVERIFY(::kill(pid_t(melvaro.processId()), SIGTERM) == 0);
        QVERIFY(melvaro::test::ended(melvaro));
        QCOMPARE(melvaro.exitCode(), 0);

        const QString errors = QString::fromUtf8(melvaro.readAllStandardError());
        if (!debug.isEmpty()) {
            QVERIFY2(errors.contains(says), qPrintable(errors));
            return;
        }
        const QStringList lines = unaskedLines(errors);
        QVERIFY2(lines.isEmpty(), qPrintable(lines.join(QLatin1Char('\n'))));
    }

    void versionStartsNothing_data() {
        QTest::addColumn<bool>("running"); // another copy runs meanwhile
        QTest::newRow("no display") << false;
        QTest::newRow("beside a running copy") << true;
    }

    // --version reports the libraries the program runs on, as they report
    // themselves, and starts nothing: no display is needed, no engine
    // process runs, the profile is not touched and a running copy is not
    // asked to come forward instead.
    void versionStartsNothing() {
        QFETCH(bool, running);
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (running) {
            other.start(QStringLiteral(MELVARO_EXE), {});
            QVERIFY(other.waitForStarted());
            QVERIFY2(!findWindow(QStringLiteral("Melvaro音乐 V3.2")).isEmpty(),
                     "the main window did not appear");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // An engine process the program started would run this and leave its mark.
        const QString started = dir.filePath(QStringLiteral("engine started"));
        const QString engine = dir.filePath(QStringLiteral("engine"));
        QVERIFY(melvaro::test::writeFile(
            engine, "#!/bin/sh\necho \"$@\" >> '" + QFile::encodeName(started) + "'\nexit 1\n",
            true));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QTWEBENGINE_PROCESS_PATH"), engine);
        const QString data = dir.filePath(QStringLiteral("data"));
        if (!running) {
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("XDG_DATA_HOME"), data); // the profile's parent
            QVERIFY(QDir().mkpath(data));
        }
        QProcess version;
        version.setProcessEnvironment(env);
        version.start(QStringLiteral(MELVARO_EXE), {QStringLiteral("--version")});
        QVERIFY(version.waitForFinished(30000));
        QCOMPARE(version.exitStatus(), QProcess::NormalExit);
        QCOMPARE(version.exitCode(), 0);
        QCOMPARE(version.readAllStandardError(), QByteArray());

        const QStringList lines =
            QString::fromUtf8(version.readAllStandardOutput()).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 4); // three and the end of the last
        QCOMPARE(lines.at(0), QStringLiteral("Melvaro音乐 " PROGRAM_VERSION));
        QCOMPARE(lines.at(1), QStringLiteral("Qt ") + QLatin1String(qVersion()));
        const QRegularExpressionMatch engineLine =
            QRegularExpression(
                QStringLiteral("^Qt WebEngine (\\S+)（Chromium (\\S+)，安全补丁：(\\S+)）$"))
                .match(lines.at(2));
        QVERIFY2(engineLine.hasMatch(), qPrintable(lines.at(2)));
        QCOMPARE(engineLine.captured(1), QLatin1String(qWebEngineVersion()));
        QCOMPARE(engineLine.captured(2), QLatin1String(qWebEngineChromiumVersion()));
        QCOMPARE(engineLine.captured(3), QLatin1String(qWebEngineChromiumSecurityPatchVersion()));
        QVERIFY(lines.at(3).isEmpty());

        QVERIFY2(!QFile::exists(started), "an engine process was started");
        if (running) {
            QCOMPARE(other.state(), QProcess::Running);
            melvaro::test::endProcess(other);
            QCOMPARE(other.exitCode(), 0);
        } else {
            QVERIFY2(treeOf({data}).isEmpty(), qPrintable(treeOf({data}).join(QLatin1Char('\n'))));
        }
    }

    // What the web engine keeps of a session (cookies, its preferences, the
    // ad blocking switches) is all in the one folder the README names, and
    // deleting that folder forgets the login.
    void engineStateInOneFolder() {
        melvaro::test::TestHttpServer server;
        QVERIFY(server.isListening());
        server.route("/login", HttpResponse::ok("<!DOCTYPE html><title>login</title>signed in",
                                                "text/html; charset=utf-8")
                                   .cookie("login=kept; Max-Age=86400; Path=/"));
        server.route("/again", HttpResponse::ok("<!DOCTYPE html><title>again</title>back",
                                                "text/html; charset=utf-8"));
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        const QString folder = data + QStringLiteral("/melvaro");
        QVERIFY(QDir(folder).removeRecursively());
        const QStringList roots{
            QDir::homePath(), data,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)};
        const QStringList before = treeOf(roots);

        QByteArray output;
        QVERIFY2(loadWithOwnProfile(server.url(QStringLiteral("/login")), output),
                 output.constData());
        QStringList outside;
        for (const QString& path : treeOf(roots)) {
            if (!before.contains(path) && path != folder &&
                !path.startsWith(folder + QLatin1Char('/'))) {
                outside << path;
            }
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo(folder + QStringLiteral("/browser/storage")).isDir());

        QVERIFY(QDir(folder).removeRecursively());
        server.clearRequests();
        QVERIFY2(loadWithOwnProfile(server.url(QStringLiteral("/again")), output),
                 output.constData());
        for (const melvaro::test::HttpRequest& request : server.requests()) {
            QVERIFY2(!request.header("Cookie").contains("login="), request.requestLine.constData());
        }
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
