#include "resources/Resources.h"
#include "runtime/skin/SkinMessageBox.h"
#include "runtime/skin/SkinStyle.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/ModalDriver.h"
#include "support/OtherUser.h"
#include "support/Processes.h"
#include "support/StandardError.h"
#include "support/TestMain.h"
#include "support/XWindows.h"
#include "tools/ToolHandlers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace melvaro;
using melvaro::shell::kMainWindow;
using melvaro::test::readFile;
using melvaro::test::windowGone;
using melvaro::test::windowShown;
using melvaro::test::writeFile;
namespace mw = melvaro::shell::mw;

namespace {

// Generous because a tool is a separate process that has to start and map its window, and each
// look at the window tree runs xdotool anew.
constexpr int kWindowTimeoutMs = 30000;

// The files the tools are written to, as the user finds them.
const QString kPlayerFile = QStringLiteral("SorvanePlayer.exe");
const QString kSnapShotFile = QStringLiteral("SnapShot.exe");
const QString kSnapShot2File = QStringLiteral("SnapShot2.exe");
const QString kCaptureModuleFile = QStringLiteral("CameraDll.dll");
const QString kCaptureModuleTitle = QStringLiteral("模块截图");
const QString kKeyboardTitle = QStringLiteral("屏幕键盘");

// The length comes from the array rather than from a terminator, so zero bytes inside a binary are
// kept.
ByteSet bytesOf(const QByteArray& bytes) {
    return ByteSet::fromBytes(
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
}

// Makes a deep copy, so QCOMPARE can set a payload against a file's content.
QByteArray arrayOf(const ByteSet& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The processes running the file (also after it was replaced on disk).
QList<pid_t> processesRunning(const QString& path) {
    QList<pid_t> found;
    const QDir proc(QStringLiteral("/proc"));
    // The listing is a snapshot: a process may end before its link is read, and its target then
    // comes back empty and matches nothing.
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        // /proc also holds directories such as "sys" and "bus"; just the numeric names are
        // processes.
        const pid_t pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        // The kernel gives the resolved path of the binary, so `path` must contain no symbolic
        // links to match. A script shows its interpreter here and is not found by its own path.
        const QString exe = QFile::symLinkTarget(proc.filePath(entry + QStringLiteral("/exe")));
        // Linux appends " (deleted)" to the link once the file was unlinked or replaced by a
        // rename; the process still counts as running that path.
        if (exe == path || exe == path + QStringLiteral(" (deleted)")) {
            found << pid;
        }
    }
    return found;
}

// A picture for people to look at: the result of the command is ignored, so a missing `import`
// fails no test.
void screenshotOfScreen(const QString& name) {
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    test::runProcess(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                dir + QLatin1Char('/') + name});
}

// Runs an action that may open a message box, which is answered as soon as
// it shows. Returns its title and text, empty when none showed.
QString closingMessageBox(const std::function<void()>& action) {
    // Must exist before the action: a modal box keeps the action from returning, so nothing after
    // it could press the button.
    test::ModalDriver driver(QStringLiteral("确定"));
    action();
    // Joined as "title|text", for example "SnapShot.exe|无法启动工具程序...", so that one startsWith can
    // check the title together with the beginning of the text.
    return driver.answered() ? driver.box().title + QLatin1Char('|') + driver.box().text
                             : QString();
}

} // namespace

class TestToolButtons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void executableTools_data();
    void executableTools();
    void secondClickStartsSecondInstance();
    void failedStartRemovesTheFile_data();
    void failedStartRemovesTheFile();
    void unwritableProgramDirectoryUsesCache();
    void captureModuleLoadsOnceAndStaysLoaded();
    void realCaptureModuleRunsInTheProgram();
    void captureModuleRefusals_data();
    void captureModuleRefusals();
    void helpNote();
    void keyboard_data();
    void keyboard();
    void keyboardErrors_data();
    void keyboardErrors();

private:
    // A failed QVERIFY normally leaves just this helper; the test is marked failed but its body
    // goes on after the call. The tests read files right after clicking, so they also demand that
    // the handler has written them before the click returns.
    void click(const QString& button) {
        QWidget* widget = fx_->find(button);
        QVERIFY(widget != nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // The defaults come first, then the temporary paths, then `change`, so a test can override
    // both payloads and directories. Called after init it registers the handlers a second time,
    // and the tests expect the later environment to apply.
    void useEnvironment(const std::function<void(tools::ToolsEnvironment&)>& change = {}) {
        tools::ToolsEnvironment env = tools::DefaultToolsEnvironment();
        env.programDirectory = programDir_->path();
        // Inside the program directory, so it is removed together with it.
        env.cacheDirectory = programDir_->filePath(QStringLiteral("cache"));
        if (change) {
            change(env);
        }
        // Kept so that the tests can compare written files with the payloads the handlers were
        // given.
        env_ = env;
        tools::RegisterHandlers(fx_->rt(), env);
    }
    QString programFile(const QString& name) const { return programDir_->filePath(name); }

    std::unique_ptr<test::AppFixture> fx_;
    std::unique_ptr<QTemporaryDir> programDir_;
    tools::ToolsEnvironment env_;
    QList<pid_t> started_;
};

void TestToolButtons::initTestCase() {
    // Built once for the suite; it lives until the suite object is destroyed, which the main macro
    // does before the QApplication goes.
    fx_ = std::make_unique<test::AppFixture>();
    QVERIFY(QTest::qWaitForWindowExposed(fx_->window()));
}

void TestToolButtons::init() {
    // The new directory is made before the old one is deleted, so the paths of two successive rows
    // differ and a late process of the previous row is not mistaken for one of this row.
    programDir_ = std::make_unique<QTemporaryDir>();
    useEnvironment();
}

// QtTest calls this after each data row, also after a failed one, while programDir_ still names
// that row's directory.
void TestToolButtons::cleanup() {
    // Tools this test started end with it.
    for (const QString& name : {kPlayerFile, kSnapShotFile, kSnapShot2File}) {
        for (pid_t pid : processesRunning(programFile(name))) {
            ::kill(pid, SIGTERM);
        }
    }
}

void TestToolButtons::executableTools_data() {
    // The title has to be the tool's full window title, since the window search anchors its
    // pattern at both ends.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("title");
    QTest::newRow("local music player")
        << mw::LocalPlayerButton << kPlayerFile << QStringLiteral("Sorvane 音乐播放器");
    QTest::newRow("screenshot tool 1")
        << mw::SnapShotButton << kSnapShotFile << QStringLiteral("SnapShot 全屏截图");
    QTest::newRow("screenshot tool 2")
        << mw::SnapShot2Button << kSnapShot2File << QStringLiteral("SnapShot2 区域截图");
}

void TestToolButtons::executableTools() {
    QFETCH(QString, button);
    QFETCH(QString, fileName);
    QFETCH(QString, title);
    const QString path = programFile(fileName);
    // A reference into env_: calling useEnvironment would change what it refers to.
    const ByteSet& payload = fileName == kPlayerFile     ? env_.player
                             : fileName == kSnapShotFile ? env_.snapShot
                                                         : env_.snapShot2;
    // Without this, a window left from elsewhere with the same title would pass for the one this
    // click opens.
    QVERIFY(windowGone(title));
    click(button);

    // Checked without waiting: the file has to be complete when the click returns.
    QCOMPARE(readFile(path), arrayOf(payload));
    QVERIFY(QFileInfo(path).permissions() & QFile::ExeOwner);
    // Retried not just until the window shows, but also past searches that xdotool broke off,
    // which count as not shown.
    QTRY_VERIFY_WITH_TIMEOUT(windowShown(title), kWindowTimeoutMs);
    const QList<pid_t> running = processesRunning(path);
    QCOMPARE(running.size(), 1);
    QVERIFY(QFileInfo::exists(path));
    // "SnapShot2.exe" becomes "tool_SnapShot2.png".
    screenshotOfScreen(QStringLiteral("tool_") + QFileInfo(fileName).completeBaseName() +
                       QStringLiteral(".png"));

    ::kill(running.constFirst(), SIGTERM);
    // Process and window are waited for separately, since the X server drops the window on its own
    // time after the client's connection closes.
    QTRY_VERIFY_WITH_TIMEOUT(processesRunning(path).isEmpty(), kWindowTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(title), kWindowTimeoutMs);
    // The file stays after the tool has ended.
    QCOMPARE(readFile(path), arrayOf(payload));
}

void TestToolButtons::secondClickStartsSecondInstance() {
    const QString path = programFile(kPlayerFile);
    click(mw::LocalPlayerButton);
    // The first instance must be running before the second click. Linux refuses to open a running
    // executable for writing, so that click meets a file in use.
    QTRY_COMPARE_WITH_TIMEOUT(processesRunning(path).size(), 1, kWindowTimeoutMs);
    click(mw::LocalPlayerButton);
    // The first process still counts if the second click replaced its file, because
    // processesRunning accepts the "(deleted)" form.
    QTRY_COMPARE_WITH_TIMEOUT(processesRunning(path).size(), 2, kWindowTimeoutMs);
    // Neither a truncated nor a partly rewritten file may be left by the second click.
    QCOMPARE(readFile(path), arrayOf(env_.player));
}

void TestToolButtons::failedStartRemovesTheFile_data() {
    // The same buttons and files; the title column is not fetched here, as no tool window is
    // expected.
    executableTools_data();
}

void TestToolButtons::failedStartRemovesTheFile() {
    QFETCH(QString, button);
    QFETCH(QString, fileName);
    useEnvironment([](tools::ToolsEnvironment& env) {
        // The bytes begin neither like an ELF file nor with "#!". The space after \x90 matters: it
        // ends the hex escape, which would otherwise swallow the "a".
        const ByteSet foreign = bytesOf("MZ\x90 a program for another system");
        // Set for the three tools alike, so whichever button the row clicks gets it.
        env.player = foreign;
        env.snapShot = foreign;
        env.snapShot2 = foreign;
    });
    const QString text = closingMessageBox([&] { click(button); });
    QVERIFY2(text.startsWith(fileName + QStringLiteral("|无法启动工具程序")), qPrintable(text));
    QVERIFY(text.contains(QDir::toNativeSeparators(programFile(fileName))));
    QVERIFY(!QFileInfo::exists(programFile(fileName)));
    // Hidden files are listed too, so a temporary file left under a dot name would fail the test.
    QCOMPARE(QDir(programDir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // The error box carried the file name as its title; this waits until the X server shows it no
    // longer.
    QTRY_VERIFY_WITH_TIMEOUT(windowGone(fileName), kWindowTimeoutMs);
}

void TestToolButtons::unwritableProgramDirectoryUsesCache() {
    const QString cache = programFile(QStringLiteral("cache"));
    // /proc refuses new files even to root.
    useEnvironment([](tools::ToolsEnvironment& env) {
        env.programDirectory = QStringLiteral("/proc");
        // `exec` turns the shell into sleep under the same process id, so one signal ends it and
        // no child is left behind.
        env.snapShot = bytesOf("#!/bin/sh\nexec sleep 60\n");
    });
    click(mw::SnapShotButton);
    const QString path = cache + QLatin1Char('/') + kSnapShotFile;
    QCOMPARE(readFile(path), QByteArray("#!/bin/sh\nexec sleep 60\n"));
    // The script runs as "sh"; end it by the working directory it was given.
    QList<pid_t> sleepers;
    // The lambda is called inside the macro's expression, so each retry scans /proc again, and
    // `sleepers` ends up holding the last scan.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            sleepers.clear();
            for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                const QString cwd =
                    QFile::symLinkTarget(QStringLiteral("/proc/") + entry + QStringLiteral("/cwd"));
                // The link gives a resolved path, so the temporary directory must be free of
                // symbolic links. The test itself must not work in this directory: "self" would
                // match, convert to 0, and kill would then signal the test's own process group.
                if (cwd == cache) {
                    sleepers << entry.toInt();
                }
            }
            return !sleepers.isEmpty();
        }(),
        kWindowTimeoutMs);
    for (pid_t pid : sleepers) {
        ::kill(pid, SIGTERM);
    }
    QVERIFY(QFileInfo::exists(path));
}

void TestToolButtons::captureModuleLoadsOnceAndStaysLoaded() {
    const QByteArray module = readFile(QStringLiteral(MELVARO_TEST_MODULE));
    // The counting test module takes the place of the real one, so its counter tells how often its
    // export was called.
    useEnvironment([&](tools::ToolsEnvironment& env) { env.captureModule = bytesOf(module); });
    const QString path = programFile(kCaptureModuleFile);

    const QString none = closingMessageBox([&] { click(mw::CaptureModuleButton); });
    QCOMPARE(none, QString());
    QCOMPARE(readFile(path), module);
    // RTLD_NOLOAD never loads anything: it gives a handle only if the click has already loaded
    // this file, and then adds a reference of its own.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    QVERIFY2(handle != nullptr, "the module is loaded");
    auto calls = reinterpret_cast<int (*)()>(::dlsym(handle, "TestModuleCalls"));
    QVERIFY(calls != nullptr);
    // One click, one call: the export was called as part of loading, not just looked up.
    QCOMPARE(calls(), 1);

    // Later clicks call the loaded module: no new file, no new load.
    QVERIFY(QFile::remove(path));
    click(mw::CaptureModuleButton);
    click(mw::CaptureModuleButton);
    // 1 from the first click plus 2 here. A second copy of the module would count for itself and
    // leave this one at 1.
    QCOMPARE(calls(), 3);
    // The clicks did not write the file again after it was removed.
    QVERIFY(!QFileInfo::exists(path));
    ::dlclose(handle); // only the reference taken above
}

// Runs in a process that may already hold the counting module from the test before, so it also
// needs the newly registered environment to load its own file.
void TestToolButtons::realCaptureModuleRunsInTheProgram() {
    const QString path = programFile(kCaptureModuleFile);
    bool cancelled = false;
    // The click below does not return while the capture is open, so a timer has to act from within
    // the event loop running meanwhile.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The module's own class, known here only by name.
            if (widget->inherits("melvaro::payloads::AreaSelector") && widget->isVisible() &&
                QTest::qWaitForWindowExposed(widget, 50)) {
                // Stopped before the picture and the key press, so that later ticks do not handle
                // the selector again.
                poll.stop();
                const QString dir =
                    qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
                widget->grab().save(dir + QStringLiteral("/tools_capture_module.png"));
                // Escape ends the capture and so lets the click return; without it the test would
                // hang there.
                QTest::keyClick(widget, Qt::Key_Escape);
                cancelled = true;
                return;
            }
        }
    });
    poll.start(20);
    const QString box = closingMessageBox([&] { click(mw::CaptureModuleButton); });
    QCOMPARE(box, QString());
    QVERIFY(cancelled); // the click returned only after the capture ended
    QCOMPARE(readFile(path), arrayOf(env_.captureModule));
}

void TestToolButtons::captureModuleRefusals_data() {
    // `planted` selects what the test prepares; `reason` is a part of the message that tells this
    // refusal from the others.
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("reason");
    QTest::newRow("symbolic link") << "link"
                                   << "符号链接";
    QTest::newRow("another user's file") << "foreign"
                                         << "其他用户";
    QTest::newRow("module without the export") << "noexport"
                                               << "CameraSubArea";
}

void TestToolButtons::captureModuleRefusals() {
    QFETCH(QString, planted);
    QFETCH(QString, reason);
    const QString path = programFile(kCaptureModuleFile);
    const QString target = programFile(QStringLiteral("target"));
    QVERIFY(writeFile(target, "not to be touched"));
    QByteArray module = readFile(QStringLiteral(MELVARO_TEST_MODULE));
    if (planted == QLatin1String("link")) {
        QVERIFY(QFile::link(target, path));
    } else if (planted == QLatin1String("foreign")) {
        QVERIFY(writeFile(path, "someone else's"));
        if (::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0 ||
            ::geteuid() == 65534) {
            MELVARO_SKIP_WITHOUT_ROOT("changing a file's owner needs root");
        }
    } else {
        module = readFile(QStringLiteral(MELVARO_TEST_MODULE_NO_EXPORT));
    }
    useEnvironment([&](tools::ToolsEnvironment& env) { env.captureModule = bytesOf(module); });

    const QString text = closingMessageBox([&] { click(mw::CaptureModuleButton); });
    QVERIFY2(text.startsWith(kCaptureModuleTitle + QLatin1Char('|')), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(readFile(target), QByteArray("not to be touched"));
    if (planted == QLatin1String("link")) {
        QVERIFY(QFileInfo(path).isSymLink());
    }
}

void TestToolButtons::helpNote() {
    test::ModalDriver driver(QStringLiteral("确定"));
    // Set before the click, because the picture has to be taken while the box is still up.
    driver.onShown([](QWidget* box) {
        const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        box->grab().save(dir + QStringLiteral("/tools_help_note.png"));
    });
    click(mw::CaptureHelpButton);
    QVERIFY(driver.answered());
    QCOMPARE(driver.box().className, QStringLiteral("melvaro::skin::SkinMessageBox"));
    // Compared in full, including the "\r\n" between the paragraphs.
    QCOMPARE(driver.box().text,
             QStringLiteral(
                 "程序截图(1与2)是调用盒子自带的截图程序，运行程序截图功能后会在盒子目录下生成一个"
                 "SnapShot.exe(SnapShot2.exe)文件，之后不用了可以删除掉SnapShot.exe(SnapShot2.exe)"
                 "文件，但是下次使用程序截图功能的话，依旧会生成SnapShot.exe(SnapShot2.exe)文件。"
                 "\r\n模块截图是调用截图脚本，C盘目录会生成一个CameraDll.dll文件，若当前系统中没有"
                 "挂载C盘的话，请不要使用模块截图功能，以免出现错误而导致盒子异常退出。"));
    QCOMPARE(driver.box().title, QStringLiteral("截图工具种类说明"));
    QCOMPARE(driver.box().buttons, QStringList{QStringLiteral("确定")});
    // The program's first icon, pixel for pixel.
    const QImage first = skin::pixmapFrom(res::FirstIcon()).toImage();
    // Two null images compare equal, so a missing icon on both sides would otherwise pass.
    QVERIFY(!first.isNull());
    // QImage counts different formats as different images, so both sides are brought to the same
    // one first.
    QCOMPARE(driver.box().icon.convertToFormat(QImage::Format_ARGB32),
             first.convertToFormat(QImage::Format_ARGB32));
}

void TestToolButtons::keyboard_data() {
    // In the first two rows the expected keyboard is written last, so taking them in order of
    // creation would fail. An empty `expected` stands for the message box.
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("florence before xvkbd")
        << QStringList{QStringLiteral("xvkbd"), QStringLiteral("florence")}
        << QStringLiteral("florence");
    QTest::newRow("onboard first")
        << QStringList{QStringLiteral("matchbox-keyboard"), QStringLiteral("onboard")}
        << QStringLiteral("onboard");
    QTest::newRow("none") << QStringList{} << QString();
}

void TestToolButtons::keyboard() {
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);
    QTemporaryDir bin;
    // Written by the fake keyboard that gets started, with its name and its number of arguments.
    const QString marker = bin.filePath(QStringLiteral("started"));
    for (const QString& name : installed) {
        // The script writes to a ".tmp" name and renames it, so the marker is complete as soon as
        // it exists. Both values go into one arg call, so a "%" in the path is not taken for a
        // placeholder.
        QVERIFY(
            writeFile(bin.filePath(name),
                      QStringLiteral("#!/bin/sh\necho \"%1 $#\" > '%2.tmp' && mv '%2.tmp' '%2'\n")
                          .arg(name, marker)
                          .toUtf8(),
                      true));
    }
    useEnvironment([&](tools::ToolsEnvironment& env) {
        // Limits the search to the fake keyboards, whatever the machine has installed; the missing
        // first directory must be passed over.
        env.searchPath = QStringLiteral("/nonexistent:") + bin.path();
    });
    const QString text = closingMessageBox([&] { click(mw::KeyboardButton); });
    if (expected.isEmpty()) {
        QVERIFY2(text.startsWith(kKeyboardTitle + QLatin1Char('|')), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("sudo apt install onboard")), qPrintable(text));
        // With nothing installed, the box is the whole outcome.
        QVERIFY(!QFileInfo::exists(marker));
        return;
    }
    QCOMPARE(text, QString());
    // The script runs in a process of its own, so its marker may come after the click has
    // returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), kWindowTimeoutMs);
    // For example "onboard 0": the preferred keyboard, started without arguments; trimmed drops
    // the newline from echo.
    QCOMPARE(readFile(marker).trimmed(), (expected + QStringLiteral(" 0")).toUtf8());
}

void TestToolButtons::keyboardErrors_data() {
    QTest::addColumn<QByteArray>("debug"); // MELVARO_DEBUG, empty: not set
    QTest::addColumn<bool>("shown");
    QTest::newRow("normal run") << QByteArray() << false;
    QTest::newRow("MELVARO_DEBUG=1") << QByteArray("1") << true;
}

// What the keyboard prints on its standard error (onboard warns about its
// settings and the session) reaches ours only when diagnostics are wanted.
void TestToolButtons::keyboardErrors() {
    QFETCH(QByteArray, debug);
    QFETCH(bool, shown);
    const melvaro::test::DebugVariable diagnostics(debug);
    QTemporaryDir bin;
    const QString marker = bin.filePath(QStringLiteral("started"));
    const QByteArray warning = "onboard: a warning of its own";
    QVERIFY(writeFile(bin.filePath(QStringLiteral("onboard")),
                      "#!/bin/sh\necho '" + warning + "' >&2\necho done > '" +
                          QFile::encodeName(marker) + ".tmp' && mv '" + QFile::encodeName(marker) +
                          ".tmp' '" + QFile::encodeName(marker) + "'\n",
                      true));
    useEnvironment([&](tools::ToolsEnvironment& env) { env.searchPath = bin.path(); });
    test::StandardErrorCapture errors;
    QVERIFY(errors.capturing());
    QCOMPARE(closingMessageBox([&] { click(mw::KeyboardButton); }), QString());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), kWindowTimeoutMs);
    errors.stop();
    QCOMPARE(errors.text().contains(warning), shown);
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not in a header.
MELVARO_TEST_MAIN(TestToolButtons)
#include "tst_tool_buttons.moc"
