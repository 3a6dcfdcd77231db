#include "support/Files.h"
#include "support/OtherUser.h"
#include "tools/CaptureModuleLoader.h"
#include "tools/ToolFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace melvaro;
using namespace melvaro::tools;
using melvaro::test::readFile;
using melvaro::test::writeFile;

namespace {

ByteSet bytesOf(const QByteArray& bytes) {
    // The pointer is valid only while `bytes` lives, and fileBytes passes a temporary, so the
    // ByteSet must not depend on that buffer after the return.
    return ByteSet::fromBytes(
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
}

ByteSet fileBytes(const QString& path) {
    return bytesOf(readFile(path));
}

} // namespace

class TestToolFiles : public QObject {
    Q_OBJECT
private slots:
    void writesWholeFileWithPermissions();
    // Qt Test runs a slot once for each row its _data twin adds, so the column names there must
    // match the QFETCH names in the slot.
    void replaceableFiles_data();
    void replaceableFiles();
    void startsDetachedWithNoArgumentsNoDescriptors();
    void startFailures_data();
    void startFailures();
    void endedProcessIsSeen();
    void findsFirstProgramOnPath();
    void loadsOnlyTheExpectedModule();
    void moduleRefusals_data();
    void moduleRefusals();
};

void TestToolFiles::writesWholeFileWithPermissions() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SnapShot.exe"));
    // The old content is far longer than the 13-byte payload, so a write that failed to drop the
    // old tail would show in the comparison.
    QVERIFY(writeFile(path, QByteArray(5000, 'x')));
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the E would become part of it.
    const QByteArray payload = QByteArrayLiteral("\x7f"
                                                 "ELF and more");
    const Outcome written = WriteFileAtomically(path, bytesOf(payload), 0755);
    QVERIFY2(written.ok, qPrintable(written.reason));
    QCOMPARE(readFile(path), payload);
    QVERIFY(QFileInfo(path).isExecutable());
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The parent folder does not exist, and the write is expected to fail rather than create it.
    const Outcome failed =
        WriteFileAtomically(dir.filePath(QStringLiteral("nope/x.exe")), bytesOf(payload), 0755);
    QVERIFY(!failed.ok);
    // Said in the program's language whatever the locale (the suite's is C).
    QCOMPARE(failed.reason, QStringLiteral("文件或文件夹不存在"));
}

void TestToolFiles::replaceableFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ok");
    QTest::newRow("nothing there") << "none" << true;
    QTest::newRow("own regular file") << "own" << true;
    QTest::newRow("symbolic link") << "link" << false;
    QTest::newRow("another user's file") << "foreign" << false;
    QTest::newRow("a folder") << "folder" << false;
}

void TestToolFiles::replaceableFiles() {
    QFETCH(QString, kind);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CameraDll.dll"));
    const QString elsewhere = dir.filePath(QStringLiteral("target"));
    QVERIFY(writeFile(elsewhere, "keep"));
    if (kind == QLatin1String("own")) {
        QVERIFY(writeFile(path, "old"));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == QLatin1String("foreign")) {
        QVERIFY(writeFile(path, "old"));
        const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
        if (::chown(QFile::encodeName(path).constData(), other, other) != 0) {
            MELVARO_SKIP_WITHOUT_ROOT("changing a file's owner needs root");
        }
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    }
    const Outcome outcome = CheckReplaceable(path);
    QCOMPARE(outcome.ok, ok);
    QCOMPARE(outcome.reason.isEmpty(), ok);
    QCOMPARE(readFile(elsewhere), QByteArray("keep"));
}

void TestToolFiles::startsDetachedWithNoArgumentsNoDescriptors() {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("marker"));
    // The report goes to a .tmp file that is renamed when complete, so the wait for the marker
    // never meets a half-written one. The exec keeps the shell's process id for sleep, so the
    // signal sent at the end reaches it directly.
    const QString script = dir.filePath(QStringLiteral("tool.exe"));
    // Reports its argument count, working directory, session and what its
    // descriptors refer to, then stays until the test ends it.
    QVERIFY(writeFile(script,
                      QStringLiteral("#!/bin/sh\n"
                                     "{ echo \"$#\"; pwd; cut -d' ' -f6 /proc/$$/stat;"
                                     " readlink /proc/$$/fd/*; } > '%1.tmp'\n"
                                     "mv '%1.tmp' '%1'\nexec sleep 60\n")
                          .arg(marker)
                          .toUtf8(),
                      true));
    // A descriptor of ours without close-on-exec.
    const QString leak = dir.filePath(QStringLiteral("leak"));
    // It stays open across the StartDetached call, since only a descriptor open at that moment
    // could be inherited.
    const int leaked = ::open(QFile::encodeName(leak).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(leaked >= 0);

    const StartOutcome start = StartDetached(script, dir.path());
    ::close(leaked);
    QVERIFY2(start.started, qPrintable(start.reason));
    QVERIFY(start.pid > 0);
    QVERIFY(!HasEnded(start.pid));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
    const QStringList lines = QString::fromUtf8(readFile(marker)).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("0"));
    QCOMPARE(lines.value(1), dir.path());
    // A session of its own, apart from ours.
    QVERIFY(lines.value(2).trimmed().toInt() != ::getsid(0));
    const QString open = lines.mid(3).join(QLatin1Char(' '));
    QVERIFY2(!open.contains(leak), qPrintable(open));
    // The script's own output file has to be listed, which proves the list was really gathered;
    // otherwise an empty one would pass the leak check.
    QVERIFY2(open.contains(marker + QStringLiteral(".tmp")), qPrintable(open));
    ::kill(start.pid, SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(HasEnded(start.pid), 10000);
}

void TestToolFiles::startFailures_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("runBit");
    QTest::addColumn<bool>("badDirectory");
    QTest::newRow("not a program") << QByteArray("MZ this is no program for here") << true << false;
    QTest::newRow("no run bit") << QByteArray("#!/bin/sh\nexit 0\n") << false << false;
    // Empty content tells startFailures to create no file, so the run bit has no effect in this
    // row.
    QTest::newRow("missing file") << QByteArray() << true << false;
    // The script itself could run; only the folder it should start in is absent.
    QTest::newRow("missing working directory") << QByteArray("#!/bin/sh\nexit 0\n") << true << true;
}

void TestToolFiles::startFailures() {
    QFETCH(QByteArray, content);
    QFETCH(bool, runBit);
    QFETCH(bool, badDirectory);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tool.exe"));
    if (!content.isEmpty()) {
        QVERIFY(writeFile(path, content, runBit));
    }
    const QString workDir = badDirectory ? dir.filePath(QStringLiteral("gone")) : dir.path();
    const StartOutcome start = StartDetached(path, workDir);
    // The failure must be known as soon as the call returns, so nothing is polled here.
    QVERIFY(!start.started);
    QVERIFY(!start.reason.isEmpty());
}

void TestToolFiles::endedProcessIsSeen() {
    QVERIFY(HasEnded(-1));
    QVERIFY(!HasEnded(::getpid()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quick.exe"));
    QVERIFY(writeFile(path, "#!/bin/sh\nexit 0\n", true));
    const StartOutcome start = StartDetached(path, dir.path());
    QVERIFY(start.started);
    // The script may still be running when StartDetached returns, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(HasEnded(start.pid), 10000);
}

void TestToolFiles::findsFirstProgramOnPath() {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    QVERIFY(writeFile(a + QStringLiteral("/xvkbd"), "#!/bin/sh\n", true));
    QVERIFY(writeFile(b + QStringLiteral("/florence"), "#!/bin/sh\n", true));
    QVERIFY(writeFile(a + QStringLiteral("/onboard"), "not executable", false));
    QVERIFY(QDir().mkpath(a + QStringLiteral("/matchbox-keyboard"))); // a folder, not a program
    const QStringList names{QStringLiteral("onboard"), QStringLiteral("florence"),
                            QStringLiteral("matchbox-keyboard"), QStringLiteral("xvkbd")};
    // The order of names outranks the order of folders: onboard in a lacks the run bit, so
    // florence in b wins although xvkbd lies in the earlier folder.
    QCOMPARE(FindOnPath(names, a + QLatin1Char(':') + b), b + QStringLiteral("/florence"));
    QCOMPARE(FindOnPath(names, a), a + QStringLiteral("/xvkbd"));
    // Neither the empty entries nor a folder holding only a and b yields a match.
    QCOMPARE(FindOnPath(names, QStringLiteral("::") + dir.path()), QString());
    QCOMPARE(FindOnPath(names, QString()), QString());
}

void TestToolFiles::loadsOnlyTheExpectedModule() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CameraDll.dll"));
    const ByteSet module = fileBytes(QStringLiteral(MELVARO_TEST_MODULE));
    QVERIFY(!module.isEmpty());
    QVERIFY(WriteFileAtomically(path, module, 0644).ok);
    const LoadOutcome loaded = LoadVerifiedModule(path, module, "CameraSubArea");
    QVERIFY2(loaded.entry != nullptr, qPrintable(loaded.reason));
    // The module's answer grows by one with each call, so comparing two calls shows its code runs
    // and keeps its state, whatever number it starts from.
    const int first = loaded.entry(0);
    QCOMPARE(loaded.entry(0), first + 1);
}

void TestToolFiles::moduleRefusals_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("other bytes") << "other"
                                 << "不一致";
    QTest::newRow("symbolic link") << "link"
                                   << "符号链接";
    QTest::newRow("missing") << "missing"
                             << "";
    QTest::newRow("no export") << "noexport"
                               << "CameraSubArea";
}

void TestToolFiles::moduleRefusals() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("CameraDll.dll"));
    const QString real = dir.filePath(QStringLiteral("real.so"));
    ByteSet expected = fileBytes(QStringLiteral(MELVARO_TEST_MODULE));
    QVERIFY(writeFile(real, readFile(QStringLiteral(MELVARO_TEST_MODULE))));
    if (kind == QLatin1String("other")) {
        QVERIFY(writeFile(path, readFile(QStringLiteral(MELVARO_TEST_MODULE_NO_EXPORT))));
    } else if (kind == QLatin1String("link")) {
        // The bytes behind the link are the expected ones, so only its being a link can cause the
        // refusal.
        QVERIFY(QFile::link(real, path));
    } else if (kind == QLatin1String("noexport")) {
        // The expected bytes change along with the file, so the content check passes and the
        // absent export is what stops the load.
        expected = fileBytes(QStringLiteral(MELVARO_TEST_MODULE_NO_EXPORT));
        QVERIFY(writeFile(path, readFile(QStringLiteral(MELVARO_TEST_MODULE_NO_EXPORT))));
    }
    const LoadOutcome loaded = LoadVerifiedModule(path, expected, "CameraSubArea");
    QVERIFY(loaded.entry == nullptr);
    QVERIFY2(loaded.reason.contains(reason), qPrintable(loaded.reason));
    QVERIFY(!loaded.reason.isEmpty());
}

// No display is needed, as this main creates only a QCoreApplication. The moc include must follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestToolFiles)
#include "tst_tool_files.moc"
