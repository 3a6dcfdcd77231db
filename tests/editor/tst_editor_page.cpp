#include "browser/ProcessSetup.h"
#include "editor/EditorHandlers.h"
#include "editor/FileFailure.h"
#include "runtime/PropertyIndex.h"
#include "shared/Files.h"
#include "shared/Translations.h"
#include "shell/MainForm.h"
#include "shell/Pages.h"
#include "support/AppFixture.h"
#include "support/Files.h"
#include "support/LoopWatch.h"
#include "support/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using melvaro::shell::kMainWindow;
using melvaro::test::readFile;
using melvaro::test::writeFile;
namespace mw = melvaro::shell::mw;
namespace prop = melvaro::prop;

namespace {

// Passed to button() as control names, so they have to match the names the main form uses,
// character for character.
const QString kExportButton = QStringLiteral("编辑器导出为TXT文本");
const QString kImportButton = QStringLiteral("编辑器导入TXT文本");

// The export's file name, as the user finds it in the program directory.
const QString kExportFileName = QStringLiteral("编辑器文本.txt");

// Runs an action that may open a message box, which is answered with its
// button as soon as it shows; onShown runs first. Returns its text, empty
// when none showed.
QString closingMessageBox(const std::function<void()>& action,
                          const std::function<void()>& onShown = {}) {
    // Must exist before the action runs: a modal box does not return to its caller until it is
    // answered, so code after action() would come too late to close it.
    melvaro::test::ModalDriver driver(QStringLiteral("确定"));
    if (onShown) {
        // Capturing by reference is fine because the driver does not outlive this call.
        driver.onShown([&](QWidget*) { onShown(); });
    }
    action();
    return driver.box().text;
}

// Any pixel of the widget within a small distance of the colour.
bool showsColour(QWidget* widget, const QColor& colour) {
    // grab() renders the widget into an image, so this looks at what is really painted and not at
    // a palette or property.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // The three channel differences are added up. For blue (0, 0, 255), a pixel (10, 8,
            // 250) is 10 + 8 + 5 = 23 away and counts, while (10, 10, 250) is 25 away and does
            // not. The tolerance allows for smoothed glyph edges.
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                    std::abs(p.blue() - colour.blue()) <=
                24) {
                return true;
            }
        }
    }
    return false;
}

// Makes writes past the given file size fail in this process, as on a full disk.
class FileSizeLimit {
public:
    // Lowers the soft limit and keeps the hard one, since a process without privileges may raise
    // its soft limit again only up to the hard limit. The limit holds for the whole process, other
    // threads included.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        // By default SIGXFSZ ends the process. Once ignored, the write that goes too far returns
        // an error that the code under test can report.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN); // fail with EFBIG instead
    }
    // The limit is lifted before the old handler returns; the other way round, a write from
    // another thread in between could still end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // Two owners would each restore the old limit, the first of them too early.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace

class EditorPageTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void colours_data();
    void colours();
    void exportBytes_data();
    void exportBytes();
    void exportFailure_data();
    void exportFailure();
    // Runs before any other import: the dialog's file name starts empty.
    void importDialogRemembersPath();
    void importFile_data();
    void importFile();
    void importFailure_data();
    void importFailure();
    void importWithRealDialog();
    void qtTextsAreChinese();
    void screenshot();

private:
    // Valid between initTestCase and cleanupTestCase; outside them app_ is null.
    melvaro::Runtime& rt() { return app_->rt(); }
    // Serves the colour radio buttons as well as the import and export buttons, since
    // QAbstractButton offers both clicking and isChecked().
    QAbstractButton* button(const QString& name) {
        return qobject_cast<QAbstractButton*>(rt().Control(kMainWindow, name));
    }
    QWidget* editorBox() {
        return qobject_cast<QWidget*>(rt().Control(kMainWindow, mw::EditorPage));
    }
    // Finds the text widget inside the page's box. initTestCase checks once that it exists, so the
    // tests use the pointer without asking again.
    QPlainTextEdit* editorText() { return editorBox()->findChild<QPlainTextEdit*>(); }
    QString content() {
        return rt().GetProperty(kMainWindow, mw::EditorPage, prop::Edit::Content).toString();
    }
    void setContent(const QString& text) {
        rt().SetProperty(kMainWindow, mw::EditorPage, prop::Edit::Content, text);
    }
    // The name the import dialog keeps between openings. The tests expect a chosen path to be
    // stored even when its import then fails, and a cancelled dialog to leave the name alone.
    QString dialogFileName() {
        return rt().GetProperty(kMainWindow, mw::ImportDialog, prop::Dialog::FileName).toString();
    }
    // The page is switched first because a simulated click needs a visible button. Afterwards the
    // settings page stays in front and the editor page is hidden, which colours() makes use of.
    void clickOnSettingsPage(const QString& name) {
        melvaro::shell::ShowPage(rt(), melvaro::shell::Page::Settings);
        QTest::mouseClick(button(name), Qt::LeftButton);
    }

    // Declared before app_, so that on destruction the application goes first and the folder with
    // its files after it.
    QTemporaryDir files_;
    QString exportPath_;
    std::unique_ptr<melvaro::test::AppFixture> app_;
};

void EditorPageTest::initTestCase() {
    // If a check in this slot fails, Qt Test runs none of the tests, so they can take the fixture
    // and the editor widget for granted.
    QVERIFY(files_.isValid());
    app_ = std::make_unique<melvaro::test::AppFixture>();
    QVERIFY(app_->waitUntilReady());
    QVERIFY(editorText() != nullptr);
    exportPath_ = melvaro::GetProgramDirectory() + QLatin1Char('/') + kExportFileName;
    // An export left by an earlier run would otherwise be mistaken for one made by this run.
    QFile::remove(exportPath_);
}

void EditorPageTest::cleanupTestCase() {
    app_.reset();
    QFile::remove(exportPath_);
}

void EditorPageTest::colours_data() {
    QTest::addColumn<QString>("radio");
    // The lowest byte is red, then green, then blue, the reverse of the usual notation. Purple
    // 0xFF0090 thus has red 0x90, green 0 and blue 0xFF, which is the QColor beside it.
    QTest::addColumn<uint>("colorRef");
    QTest::addColumn<QColor>("shown");

    // Black comes first: it is selected at start and is written again.
    QTest::newRow("black") << QStringLiteral("黑色") << 0x000000u << QColor(0, 0, 0);
    QTest::newRow("red") << QStringLiteral("红色") << 0x0000FFu << QColor(255, 0, 0);
    QTest::newRow("blue") << QStringLiteral("蓝色") << 0xFF0000u << QColor(0, 0, 255);
    QTest::newRow("green") << QStringLiteral("绿色") << 0x00FF00u << QColor(0, 255, 0);
    QTest::newRow("yellow") << QStringLiteral("黄色") << 0x00FFFFu << QColor(255, 255, 0);
    QTest::newRow("white") << QStringLiteral("白色") << 0xFFFFFFu << QColor(255, 255, 255);
    QTest::newRow("purple") << QStringLiteral("紫色") << 0xFF0090u << QColor(0x90, 0, 0xFF);
    QTest::newRow("grey") << QStringLiteral("灰色") << 0x808080u << QColor(0x80, 0x80, 0x80);
}

void EditorPageTest::colours() {
    QFETCH(QString, radio);
    QFETCH(uint, colorRef);
    QFETCH(QColor, shown);

    // Has to exist before the first click, as it records just the signals sent during its
    // lifetime.
    QSignalSpy writes(&rt(), &melvaro::Runtime::propertyWritten);
    clickOnSettingsPage(radio);
    // Remembered before the second click, so that the check below covers the state after each of
    // the two.
    const bool selected = button(radio)->isChecked();
    QTest::mouseClick(button(radio), Qt::LeftButton); // already selected
    QVERIFY(selected && button(radio)->isChecked());
    int colourWrites = 0;
    for (const QList<QVariant>& w : writes) {
        // Showing the page may write other properties, so the records are filtered by control and
        // property. Positions 1, 2 and 3 hold the control, the property and the value.
        if (w.at(1).toString() == mw::EditorPage && w.at(2).toInt() == prop::Edit::TextColour) {
            QCOMPARE(w.at(3).toUInt(), colorRef);
            ++colourWrites;
        }
    }
    // One write for each click: choosing a colour that is already selected must set it again and
    // not be ignored.
    QCOMPARE(colourWrites, 2);

    // Taken while the editor page is hidden...
    QVERIFY(!editorBox()->isVisible());
    QCOMPARE(rt().GetProperty(kMainWindow, mw::EditorPage, prop::Edit::TextColour).toUInt(),
             colorRef);
    QCOMPARE(editorText()->palette().color(QPalette::Text), shown);

    // ...and shown on text typed after it.
    melvaro::shell::ShowPage(rt(), melvaro::shell::Page::Editor);
    QVERIFY(editorBox()->isVisible());
    // Cleared so that the content equals exactly what is typed next.
    setContent({});
    QTest::keyClicks(editorText(), QStringLiteral("typed later"));
    QCOMPARE(content(), QStringLiteral("typed later"));
    QCOMPARE(editorText()->palette().color(QPalette::Text), shown);
    // The palette can be right while the text is painted otherwise; the pixels settle it.
    QVERIFY(showsColour(editorText()->viewport(), shown));
}

void EditorPageTest::exportBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // False means that the export has to create the file, true that it has to replace one.
    QTest::addColumn<bool>("earlierExport");

    QTest::newRow("empty, no earlier file") << QString() << QByteArray("") << false;
    QTest::newRow("empty") << QString() << QByteArray("") << true;
    QTest::newRow("ascii") << QStringLiteral("Hello") << QByteArray("Hello") << true;
    // The expected bytes are UTF-8 with no byte-order mark in front: two characters, six bytes.
    QTest::newRow("chinese") << QStringLiteral("中文") << QByteArray("\xe4\xb8\xad\xe6\x96\x87")
                             << true;
    QTest::newRow("several lines")
        << QStringLiteral("one\ntwo\n三") << QByteArray("one\ntwo\n\xe4\xb8\x89") << true;
    // A final line break is kept as it is, neither dropped nor doubled nor turned into "\r\n".
    QTest::newRow("trailing line break") << QStringLiteral("end\n") << QByteArray("end\n") << true;
}

void EditorPageTest::exportBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, earlierExport);

    QFile::remove(exportPath_);
    if (earlierExport) {
        // At 27 bytes it is longer than any text exported here (the longest has 11), so old bytes
        // left at the end would show.
        QVERIFY(writeFile(exportPath_, "an earlier, longer export\r\n"));
    }
    setContent(text);
    const QString box = closingMessageBox([&] { clickOnSettingsPage(kExportButton); });
    QCOMPARE(box, QString()); // replaced without asking or telling
    QVERIFY(QFileInfo(exportPath_).isFile());
    QCOMPARE(readFile(exportPath_), bytes);
    // Exporting must not change the text in the editor.
    QCOMPARE(content(), text);
}

void EditorPageTest::exportFailure_data() {
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing directory")
        << QStringLiteral("missing directory") << QStringLiteral("文件夹不存在。");
    QTest::newRow("read-only directory and file")
        << QStringLiteral("read-only directory") << QStringLiteral("没有访问权限。");
    QTest::newRow("disk full") << QStringLiteral("disk full") << QStringLiteral("磁盘空间不足。");
}

void EditorPageTest::exportFailure() {
    QFETCH(QString, cause);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString exportDir = dir.path();
    const QString earlier = dir.filePath(kExportFileName);
    QVERIFY(writeFile(earlier, "the earlier export"));
    // More than the size limit below, which stays above what the web engine
    // writes meanwhile.
    setContent(QStringLiteral("%1\n").arg(QString(99, QLatin1Char('x'))).repeated(3000));

    // Optional, because one row alone needs it and because it has to be lifted earlier than the
    // end of the test.
    std::optional<FileSizeLimit> limit;
    const auto readAndEnter =
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    if (cause == QLatin1String("missing directory")) {
        exportDir = dir.filePath(QStringLiteral("gone"));
    } else if (cause == QLatin1String("read-only directory")) {
        if (geteuid() == 0) {
            QSKIP("root writes into read-only directories and files");
        }
        // Neither a temporary file nor an in-place write can be made.
        QVERIFY(QFile::setPermissions(earlier, QFile::ReadOwner | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(dir.path(), readAndEnter));
    } else {
        // The write then fails with EFBIG, which is reported in the same words as a full disk.
        limit.emplace(256 * 1024);
    }
    // Calls the export directly, since the button takes no folder of its own to write to. The size
    // limit goes as soon as the box shows, so that drawing and answering it run without the limit.
    const QString box = closingMessageBox(
        [&] { melvaro::editor::ExportEditorText(rt(), exportDir); }, [&] { limit.reset(); });
    // Covers the rows without a limit and a run in which no box appeared; resetting an empty
    // optional does nothing.
    limit.reset();
    // Comes before the checks, as a failed one returns at once and the temporary folder could not
    // be emptied while read-only.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString path = exportDir + QLatin1Char('/') + kExportFileName;
    QVERIFY2(box.contains(QDir::toNativeSeparators(path)), qPrintable(box));
    QVERIFY2(box.endsWith(reason), qPrintable(box));
    // A failed export leaves the earlier file whole. For the missing directory this file lies
    // outside the path that was tried.
    QCOMPARE(readFile(earlier), QByteArray("the earlier export"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{kExportFileName});
}

void EditorPageTest::importDialogRemembersPath() {
    const QString first = files_.filePath(QStringLiteral("first.txt"));
    const QString second = files_.filePath(QStringLiteral("second.txt"));
    QVERIFY(writeFile(first, "first"));
    QVERIFY(writeFile(second, "second"));

    std::vector<melvaro::DialogRequest> requests;
    std::optional<QString> answer;
    // The runner takes the place of the real dialog and refers to locals of this test. It stays
    // installed afterwards, so a later test that imports has to set its own runner before it
    // clicks.
    rt().SetDialogRunner([&](const melvaro::DialogRequest& request) {
        requests.push_back(request);
        return answer;
    });
    // An empty optional stands for a cancelled dialog, a path for a chosen file.
    auto importChoosing = [&](std::optional<QString> chosen) {
        answer = std::move(chosen);
        clickOnSettingsPage(kImportButton);
    };

    setContent(QStringLiteral("kept"));
    importChoosing(std::nullopt); // cancelled the first time
    QCOMPARE(content(), QStringLiteral("kept"));
    QCOMPARE(dialogFileName(), QString());

    importChoosing(first);
    QCOMPARE(content(), QStringLiteral("first"));
    QCOMPARE(dialogFileName(), first);

    setContent(QStringLiteral("kept again"));
    importChoosing(std::nullopt); // cancelled after an import
    QCOMPARE(content(), QStringLiteral("kept again"));
    QCOMPARE(dialogFileName(), first);

    importChoosing(second);
    QCOMPARE(content(), QStringLiteral("second"));

    // Each request carries the name remembered before that opening: nothing for the first two,
    // then "first.txt" twice, since the cancelled third one changed nothing. The second file is
    // chosen last and so appears in no request.
    QCOMPARE(requests.size(), 4u);
    QCOMPARE(requests[0].fileName, QString());
    QCOMPARE(requests[1].fileName, QString());
    QCOMPARE(requests[2].fileName, first);
    QCOMPARE(requests[3].fileName, first);
    for (const melvaro::DialogRequest& request : requests) {
        QCOMPARE(request.dialog, mw::ImportDialog);
        QCOMPARE(request.descriptions, QStringList{QStringLiteral("文本文档（*.txt）")});
    }
}

void EditorPageTest::importFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");

    // Creates the file while the table is being filled. If writing fails the path is empty, which
    // importFile() reports as a failure of that row.
    const auto file = [this](const char* name, const QByteArray& bytes) {
        const QString path = files_.filePath(QString::fromUtf8(name));
        return writeFile(path, bytes) ? path : QString();
    };
    // "\r\n" in the file arrives as "\n" in the editor's content.
    QTest::newRow("utf-8") << file("utf8.txt", "\xe4\xb8\xad\xe6\x96\x87\r\nline")
                           << QStringLiteral("中文\nline");
    QTest::newRow("utf-8 bom") << file("bom.txt", "\xef\xbb\xbf\xe4\xb8\xad")
                               << QStringLiteral("中");
    // The length is given because the bytes contain zeros: 2 for the mark, 4 for "Hi" and 2 for
    // the last character make 8.
    QTest::newRow("utf-16 le") << file("le.txt", QByteArray("\xff\xfeH\0i\0\x2d\x4e", 8))
                               << QStringLiteral("Hi中");
    QTest::newRow("utf-16 be") << file("be.txt", QByteArray("\xfe\xff\0H\0i\x4e\x2d", 8))
                               << QStringLiteral("Hi中");
    QTest::newRow("gb18030") << file("gb.txt", "\xc4\xe3\xba\xc3 GB") << QStringLiteral("你好 GB");
    QTest::newRow("zero byte") << file("nul.txt", QByteArray("before\0after", 12))
                               << QStringLiteral("before");
    QTest::newRow("empty file") << file("empty.txt", "") << QString();
    // Exactly at the limit and still accepted; importFailure_data holds the counterpart with one
    // character more.
    QTest::newRow("the longest line taken")
        << file("longest.txt", QByteArray(melvaro::editor::kLongestImportLine, 'x'))
        << QString(melvaro::editor::kLongestImportLine, u'x');
    QTest::newRow("utf-16 le without a mark")
        << file("le-nomark.txt", QByteArray("H\0i\0\n\0\x2d\x4e", 8)) << QStringLiteral("Hi\n中");
}

void EditorPageTest::importFailure_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    // Nobody writes to this pipe, so simply opening it for reading would wait without end.
    const QString pipe = files_.filePath(QStringLiteral("管道.txt"));
    QVERIFY(melvaro::test::makeFifo(pipe));
    const QString zero = files_.filePath(QStringLiteral("zero.txt"));
    // Import judges a link by what it leads to, so the expected reason is that of the device.
    // Export differs: there a link is refused for being one.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    QString unreadable = files_.filePath(QStringLiteral("unreadable.txt"));
    QVERIFY(writeFile(unreadable, "secret"));
    QVERIFY(QFile::setPermissions(unreadable, QFile::WriteOwner));
    if (geteuid() == 0) {
        // Root reads any file but a write-only kernel setting.
        unreadable = QStringLiteral("/proc/sys/vm/compact_memory");
    }
    const QString big = files_.filePath(QStringLiteral("big.txt"));
    QFile bigFile(big);
    // One byte above the limit, the smallest size that has to be refused.
    QVERIFY(bigFile.open(QIODevice::WriteOnly) &&
            bigFile.resize(melvaro::editor::kImportLimit + 1)); // sparse: quick to make

    QTest::newRow("fifo") << pipe << QStringLiteral("不是普通文件。");
    QTest::newRow("link to /dev/zero") << zero << QStringLiteral("不是普通文件。");
    QTest::newRow("directory") << files_.path() << QStringLiteral("不是普通文件。");
    // The kernel entry used for root may be absent, in which case the row is left out.
    if (QFileInfo::exists(unreadable)) {
        QTest::newRow("unreadable") << unreadable << QStringLiteral("没有访问权限。");
    }
    QTest::newRow("too large") << big << QStringLiteral("文件太大（超过 1 MB）。");
    // Within the size limit, but each key typed into such a line would lag.
    const QString longLine =
        QStringLiteral("文件中有一行太长（超过 65536 个字符），编辑器无法流畅地显示。");
    const QString longFile = files_.filePath(QStringLiteral("long.txt"));
    QVERIFY(writeFile(longFile, QByteArray(melvaro::editor::kLongestImportLine + 1, 'x')));
    const QString longChinese = files_.filePath(QStringLiteral("long-cn.txt"));
    // The long line stands between short ones, so each line has to be measured and not just the
    // first. With the 65536 characters named in the message, it has 65537 at three bytes each,
    // 196611 bytes, still far below 1 MB: its length alone can be the reason.
    QVERIFY(writeFile(longChinese,
                      "short\r\n" +
                          QString(melvaro::editor::kLongestImportLine + 1, QChar(0x97F3)).toUtf8() +
                          "\r\nshort"));
    QTest::newRow("one line without spaces, too long") << longFile << longLine;
    QTest::newRow("a long Chinese line among short ones") << longChinese << longLine;
    QTest::newRow("vanished") << files_.filePath(QStringLiteral("missing.txt"))
                              << QStringLiteral("文件不存在。");
}

void EditorPageTest::importFailure() {
    QFETCH(QString, path);
    QFETCH(QString, reason);

    rt().SetDialogRunner([&](const melvaro::DialogRequest&) { return std::optional(path); });
    setContent(QStringLiteral("编辑器里的文字"));

    // The window never stalls: not on a pipe without a writer, not on an
    // endless device, not on a huge file.
    melvaro::test::LoopWatch watch;
    const QString box = closingMessageBox([&] { clickOnSettingsPage(kImportButton); });

    QVERIFY2(box.contains(QDir::toNativeSeparators(path)), qPrintable(box));
    QVERIFY2(box.endsWith(reason), qPrintable(box));
    QCOMPARE(content(), QStringLiteral("编辑器里的文字"));
    // The chosen path is remembered although its import failed.
    QCOMPARE(dialogFileName(), path);
    // Lets the event loop turn a few times after the import, so that a stall during it has ended
    // and is part of the longest gap read below.
    QVERIFY(watch.waitForTicks(3));
    qInfo("longest stall: %lld ms", static_cast<long long>(watch.longestGapMs()));
    QVERIFY2(watch.longestGapMs() < 1000,
             qPrintable(QStringLiteral("stalled for %1 ms").arg(watch.longestGapMs())));
}

void EditorPageTest::importFile() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    // An empty path means the table could not write its file.
    QVERIFY(!path.isEmpty());

    rt().SetDialogRunner([&](const melvaro::DialogRequest&) { return std::optional(path); });
    setContent(QStringLiteral("replaced"));
    clickOnSettingsPage(kImportButton);
    // Read straight after the click, so the import has to be complete when the click returns.
    QCOMPARE(content(), text);
    QCOMPARE(dialogFileName(), path);
}

void EditorPageTest::importWithRealDialog() {
    // Depends on the tests before it, which leave a chosen path behind. Run by itself, this test
    // finds the name still empty and fails on the next line.
    const QString before = dialogFileName();
    QVERIFY(!before.isEmpty());
    const QString path = files_.filePath(QStringLiteral("对话框.txt"));
    QVERIFY(writeFile(path, "\xe7\x9c\x9f\xe7\x9a\x84")); // 真的
    // An empty runner brings back the real file dialog.
    rt().SetDialogRunner({});

    QString openedWith;
    QStringList filters;
    // Set up before the click, since the dialog blocks until it is answered. A QVERIFY inside the
    // lambda leaves the lambda alone, so driven() and the content are checked again outside.
    melvaro::test::FileDialogDriver driver([&](QFileDialog* dialog) {
        // Read before a file is picked, to catch the name the dialog was opened with; value(0)
        // gives an empty string if nothing is selected.
        openedWith = dialog->selectedFiles().value(0);
        filters = dialog->nameFilters();
        QVERIFY(melvaro::test::openInFileDialog(dialog, path));
    });
    clickOnSettingsPage(kImportButton);

    QVERIFY(driver.driven());
    QCOMPARE(openedWith, before);
    QCOMPARE(filters.value(0), QStringLiteral("文本文档（*.txt） (*.txt)"));
    QCOMPARE(content(), QStringLiteral("真的"));
    QCOMPARE(dialogFileName(), path);
}

// Qt's own dialog and menu speak Chinese too.
void EditorPageTest::qtTextsAreChinese() {
    // Optional: when the variable is set, pictures of the dialog and the menu are saved there as
    // well. The checks do not depend on it.
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
    rt().SetDialogRunner({});
    QStringList dialogTexts;
    melvaro::test::FileDialogDriver driver([&](QFileDialog* dialog) {
        // These are object names inside Qt's own file dialog, so the lookup needs that dialog and
        // not one supplied by the platform.
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            dialogTexts << dialog->findChild<QLabel*>(QString::fromLatin1(name))->text();
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        dialogTexts << buttons->button(QDialogButtonBox::Open)->text()
                    << buttons->button(QDialogButtonBox::Cancel)->text();
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            dialog->grab().save(dir + QStringLiteral("/import-dialog.png"));
        }
        // Rejecting it is the same as cancelling, which is why the content set below must survive.
        dialog->reject();
    });
    setContent(QStringLiteral("不变"));
    clickOnSettingsPage(kImportButton);
    QVERIFY(driver.driven());
    qInfo() << "dialog:" << dialogTexts;
    QCOMPARE(dialogTexts,
             (QStringList{QStringLiteral("查找范围："), QStringLiteral("文件名称(&N)："),
                          QStringLiteral("文件类型："), QStringLiteral("打开(&O)"),
                          QStringLiteral("取消")}));
    QCOMPARE(content(), QStringLiteral("不变"));

    // The editor's context menu, opened as a right click opens it.
    melvaro::shell::ShowPage(rt(), melvaro::shell::Page::Editor);
    QWidget* viewport = editorText()->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                            viewport->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(viewport, &event);
    // The menu may open after sendEvent() has returned, so its appearance is waited for.
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList menuTexts;
    for (QAction* action : menu->actions()) {
        // Separators are actions too, but carry no wording to check.
        if (!action->isSeparator()) {
            menuTexts << action->text();
        }
    }
    if (!dir.isEmpty()) {
        menu->grab().save(dir + QStringLiteral("/editor-context-menu.png"));
    }
    // Closed before the checks, so that a failed one does not leave a popup open for the next
    // test. The texts are already copied, and the menu is not used after this.
    menu->close();
    qInfo() << "menu:" << menuTexts;
    // With no entries at all, the search for English words below would pass without having tested
    // anything.
    QVERIFY(!menuTexts.isEmpty());
    for (const char* english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select"}) {
        QVERIFY2(!menuTexts.join(u' ').contains(QLatin1String(english)),
                 qPrintable(menuTexts.join(u' ')));
    }
    QVERIFY(menuTexts.join(u' ').contains(QStringLiteral("复制")));

    // The browsers' menu entries come from the web engine's catalogue.
    QWebEnginePage page(app_->app->browserEngine().profile());
    QStringList browserTexts;
    for (const auto action : {QWebEnginePage::Back, QWebEnginePage::Reload, QWebEnginePage::Copy,
                              QWebEnginePage::CopyLinkToClipboard}) {
        browserTexts << page.action(action)->text();
    }
    qInfo() << "browser:" << browserTexts;
    QVERIFY2(!browserTexts.join(u' ').contains(QLatin1String("Back")),
             qPrintable(browserTexts.join(u' ')));
    QVERIFY(browserTexts.join(u' ').contains(QStringLiteral("复制")));
}

void EditorPageTest::screenshot() {
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
    // Makes a picture to look at and checks little, so it runs on request only.
    if (dir.isEmpty()) {
        QSKIP("MELVARO_SCREENSHOT_DIR not set");
    }
    // The colour is chosen first, which leaves the settings page in front, so the editor page has
    // to be shown again before the grab.
    clickOnSettingsPage(QStringLiteral("紫色"));
    melvaro::shell::ShowPage(rt(), melvaro::shell::Page::Editor);
    setContent(
        QStringLiteral("Melvaro音乐 编辑器\n床前明月光，疑是地上霜。\n举头望明月，低头思故乡。\n") +
        QStringLiteral("紫色的文字 0123456789 ABC abc\n").repeated(3));
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(rt().Window(kMainWindow)->grab().save(dir + QStringLiteral("/editor-page.png")));
}

// Written by hand because the order counts. The web engine's process setup precedes the
// application object; the translations follow it, since translators are installed on the
// application, and precede the tests, whose window takes its texts when it is built. The test
// object is declared after the application and so is destroyed before it.
int main(int argc, char* argv[]) {
    melvaro::browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    melvaro::InstallChineseTranslations();
    EditorPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editor_page.moc"
