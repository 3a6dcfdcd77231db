// The update check as the user meets it: the button and the tray item, the
// boxes, the answers, and a server that never answers.
#include "runtime/PropertyIndex.h"
#include "shell/MainForm.h"
#include "shell/Pages.h"
#include "support/AppFixture.h"
#include "support/LoopWatch.h"
#include "support/ModalDriver.h"
#include "support/OfflineSettings.h"
#include "support/StandardError.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "update/HttpRead.h"
#include "update/UpdateRecord.h"
#include "update/UrlOpener.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace melvaro;
using namespace melvaro::shell;
using namespace melvaro::browser;
using namespace melvaro::update;
using namespace melvaro::app;
using melvaro::test::HttpResponse;
using melvaro::test::TestHttpServer;

// Qt Test stores column values in QVariant, so HttpResponse must be a known meta type before
// noInformation_data() adds a column of it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(HttpResponse)

namespace {

const QByteArray kRecordPath = "/webbase/boxupdate/update.txt";
const QByteArray kSep = "\\\\\\"; // three backslash bytes
const QString kUpdateButton = QStringLiteral("盒子更新");
const QString kUpToDate = QStringLiteral("当前为Melvaro音乐的最新版本，无需更新！");
const QString kInvalidAddress = QStringLiteral("更新地址无效，请访问官网下载。");
const QStringList kOk{QStringLiteral("确定")};
// Sorted() puts 否 (U+5426) before 是 (U+662F), so comparing with this list does not depend on the
// order in which the box lays out its buttons.
const QStringList kYesNo{QStringLiteral("否"), QStringLiteral("是")}; // sorted
// initTestCase() sends these schemes to the sink and cleanupTestCase() releases them; both walk
// this one list, so a scheme added here is handled at both ends.
const QStringList kSchemes{"http", "https", "file", "ftp", "javascript"};

// Builds the full text expected in an offer box. It is compared character for character, so the
// \r\n breaks and the missing space after each colon matter.
QString Offer(const QString& current, const QString& latest, const QString& notes) {
    return QStringLiteral("当前Melvaro音乐的版本为：") + current +
           QStringLiteral("\r\n当前服务器最新的版本为：") + latest +
           QStringLiteral("\r\n本次更新内容:") + notes;
}

// A record offering 3.2.6.0; a null address leaves out the pieces entirely.
QByteArray OfferRecord(const QByteArray& address, const QByteArray& notes = "fixes") {
    // Null and empty differ here: QByteArray() is null and yields a record with only two fields,
    // while an empty but non-null address would still get its separators.
    if (address.isNull()) {
        return "latest///3.2.6.0";
    }
    return "latest///3.2.6.0///" + kSep + address + kSep + notes;
}

// The boxes shown now.
qsizetype OpenBoxes() {
    return test::modal::openBoxes().size();
}

// Takes the list by value, so the driver's own record of the buttons keeps its order.
QStringList Sorted(QStringList captions) {
    captions.sort();
    return captions;
}

// How long the window may stop taking events (a machine under load may hold
// it up for a moment, a blocking wait for the server would for seconds).
constexpr qint64 kStallBoundMs = 1000;

} // namespace

// Catches anything handed to the desktop through Qt instead of the opener.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Must be empty when a test ends; cleanup() fails the test otherwise. init() empties it, so
    // one failure does not spread to the next test.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by the name "open" given to setUrlHandler(), so it has to stay a
    // slot that takes a QUrl.
    void open(const QUrl& url) { opened << url; }
};

// The desktop's opener, xdg-open, found first on PATH: it notes the address
// and then does what the test wrote into its behaviour file (shell text).
class FakeOpener {
public:
    // Lays out a temporary directory with bin/xdg-open. The script's text never changes; the
    // behaviour file beside it is read on each run, so a test can change the outcome without
    // touching the script.
    FakeOpener() {
        const QString script = dir_.filePath(QStringLiteral("bin/xdg-open"));
        QDir(dir_.path()).mkpath(QStringLiteral("bin"));
        QFile file(script);
        if (file.open(QIODevice::WriteOnly)) {
            // The address is noted before the behaviour runs, so it is on record even if the
            // opener then fails or is killed. The leading dot runs the behaviour in the same
            // shell: its exit status becomes the script's, and $$ is the script's own process.
            file.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(opened()) +
                       "'\n. '" + QFile::encodeName(behaviourFile()) + "'\n");
        }
        file.close();
        // Without the execute bit a search of PATH would pass this file over and could find the
        // desktop's real opener.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setBehaviour("exit 0");
    }
    QString binDir() const { return dir_.filePath(QStringLiteral("bin")); }
    // Opening with WriteOnly empties the file first, so each call replaces the earlier behaviour.
    // It counts from the next launch of the script.
    void setBehaviour(const QByteArray& shell) {
        QFile file(behaviourFile());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(shell + '\n');
        }
    }
    // The addresses it was given, one a line.
    QByteArrayList addresses() const {
        QFile file(opened());
        // The file first appears when the script runs, so failing to open it means that no address
        // was handed over.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QByteArrayList lines = file.readAll().split('\n');
        // One noted address reads as "address\n" and splits into the address and an empty piece;
        // dropping the last piece leaves exactly the noted lines.
        lines.removeLast(); // after the last line break
        return lines;
    }
    // Removes the file instead of emptying it; the script's >> creates it again on the next run.
    void clear() { QFile::remove(opened()); }

private:
    QString opened() const { return dir_.filePath(QStringLiteral("opened")); }
    QString behaviourFile() const { return dir_.filePath(QStringLiteral("behaviour")); }
    QTemporaryDir dir_;
};

class UpdateCheckTest : public QObject {
    Q_OBJECT

    TestHttpServer server_;
    UrlSink sink_;
    FakeOpener opener_;
    // Read when the test object is built, before init() changes PATH. init() puts the fake opener
    // in front of this value and cleanup() restores it.
    QByteArray path_ = qgetenv("PATH");
    // Holds an application only from init() to cleanup(). rt(), find() and click() dereference it
    // and must not be called outside that span.
    std::unique_ptr<test::AppFixture> app_;

    Runtime& rt() { return app_->rt(); }
    // Looks the child up by object name and type and gives null if none fits. The main window
    // itself is not checked, so call this only while it is loaded.
    template <typename T = QWidget> T* find(const QString& name) {
        return rt().Window(kMainWindow)->findChild<T*>(name);
    }
    // A failing QVERIFY2 leaves only this helper; the calling test runs on with the failure
    // already recorded. The visibility check means a test must be on the page that holds the
    // button.
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        QVERIFY2(button != nullptr && button->isVisible(), qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Clicks 盒子更新 and lets the driver answer its one box.
    bool checkAndWaitForBox(test::ModalDriver& driver, int timeoutMs = 5000) {
        click(kUpdateButton);
        // The open boxes are counted only after the driver has dealt with its own, so true means
        // that one box came and nothing was left open behind it.
        return driver.waitForBox(timeoutMs) && OpenBoxes() == 0;
    }

private slots:
    // Diverts QDesktopServices::openUrl() for the listed schemes to sink_. An address opened that
    // way, past xdg-open, is then caught instead of reaching a real browser.
    void initTestCase() {
        QVERIFY(server_.isListening());
        for (const QString& scheme : kSchemes) {
            QDesktopServices::setUrlHandler(scheme, &sink_, "open");
        }
    }

    // The handlers refer to sink_, which goes away with the test object, so they are taken out
    // before that.
    void cleanupTestCase() {
        for (const QString& scheme : kSchemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    void init() {
        // A test that ended with a check still waiting has aborted transfers.
        melvaro::update::testing::ResumeTransfers();
        server_.clearRequests();
        sink_.opened.clear();
        opener_.clear();
        opener_.setBehaviour("exit 0");
        qputenv("PATH", QByteArray(QFile::encodeName(opener_.binDir()) + ':' + path_));
        app_ = std::make_unique<test::AppFixture>(test::offlineSettings(server_.hostPort()));
        ShowPage(rt(), Page::Settings);
    }

    // Boxes go first, while the runtime they belong to still exists. The check of the sink comes
    // last because a failing QVERIFY2 returns at once and would skip any clearing up placed after
    // it.
    void cleanup() {
        test::modal::closeAll();
        app_.reset();
        qputenv("PATH", path_);
        melvaro::update::testing::SetOpenerWait({});
        // value(0) gives an empty QUrl for an empty list, so building the message does no harm
        // when nothing was caught.
        QVERIFY2(sink_.opened.isEmpty(), qPrintable(sink_.opened.value(0).toString()));
    }

    // Each row pairs the version shown on the label with a server record and gives the box
    // expected for the two.
    void whatTheUserSees_data() {
        QTest::addColumn<QString>("caption"); // of 版本标签
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");

        const QString notes = QStringLiteral("修复了已知问题");
        // The record carries an address, yet an equal version still brings the plain notice with
        // only 确定.
        QTest::newRow("same version")
            << kVersion << QByteArray("latest///3.2.5.0///" + kSep + "http://a/") << kUpToDate
            << QStringLiteral("提示") << kOk;
        // The notes travel as GB18030 bytes and must appear as the same characters, so this row
        // covers the decoding all the way to the box.
        QTest::newRow("newer version, GB18030 notes")
            << kVersion << OfferRecord("http://a/", QStringEncoder("GB18030").encode(notes))
            << Offer(kVersion, "3.2.6.0", notes) << QStringLiteral("Melvaro音乐更新提示") << kYesNo;
        QTest::newRow("version taken from the label")
            << QStringLiteral("3.2.6.0") << OfferRecord("http://a/") << kUpToDate
            << QStringLiteral("提示") << kOk;
        QTest::newRow("label differs") << QStringLiteral("3.2.5.1") << OfferRecord("http://a/")
                                       << Offer(QStringLiteral("3.2.5.1"), "3.2.6.0", "fixes")
                                       << QStringLiteral("Melvaro音乐更新提示") << kYesNo;
        // The reply has a success status but no bytes, so there is no version to compare and the
        // box reports missing information.
        QTest::newRow("empty body")
            << kVersion << QByteArray() << QStringLiteral("无法获取更新信息，请检查网络后重试。")
            << QStringLiteral("提示") << kOk;
    }

    void whatTheUserSees() {
        QFETCH(QString, caption);
        QFETCH(QByteArray, record);
        // The check reads the current version from this caption, so it has to be set before the
        // click.
        rt().SetProperty(kMainWindow, mw::VersionLabel, prop::Label::Caption, caption);
        server_.route(kRecordPath, HttpResponse::ok(record));

        test::ModalDriver driver; // closes it: no answer
        QVERIFY(checkAndWaitForBox(driver));
        QCOMPARE(driver.box().className, QStringLiteral("QMessageBox"));
        QTEST(driver.box().text, "text");
        QTEST(driver.box().title, "title");
        QTEST(Sorted(driver.box().buttons), "buttons");
        // A modal box would block the main window; this one must leave it usable.
        QVERIFY(!driver.box().modal);
        // One click may cost only one request, and the next line makes sure it went to the
        // record's path.
        QCOMPARE(server_.requestCount(), 1);
        QCOMPARE(server_.requests().constFirst().path(), kRecordPath);
    }

    void trayItemStartsACheck() {
        server_.route(kRecordPath, HttpResponse::ok("latest///3.2.5.0"));
        test::ModalDriver driver;
        // Sends the tray item's click through the runtime by the item's name, so no system tray
        // has to be present.
        rt().Dispatch(kMainWindow, QStringLiteral("Melvaro音乐更新"), event::Click);
        QVERIFY(driver.waitForBox());
        QCOMPARE(driver.box().text, kUpToDate);
    }

    // Rows with handedOver true expect the address at the opener and the window closed. The others
    // expect the window to stay, with a second box if followUp has text.
    void answers_data() {
        QTest::addColumn<QByteArray>("address"); // null: the record has no pieces
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("handedOver");
        QTest::addColumn<QString>("followUp"); // the box that follows the answer, if any

        // The query is part of the address, so the comparison in answers() also shows that it
        // reaches the opener unshortened.
        const QByteArray page = "http://127.0.0.1:1/download/melvaro.html?v=3.2.6.0";
        const QString yes = QStringLiteral("是");
        QTest::newRow("yes, http") << page << yes << true << QString();
        QTest::newRow("yes, https")
            << QByteArray("https://127.0.0.1:1/dl") << yes << true << QString();
        QTest::newRow("yes, file")
            << QByteArray("file:///etc/passwd") << yes << false << kInvalidAddress;
        QTest::newRow("yes, ftp") << QByteArray("ftp://127.0.0.1/melvaro.zip") << yes << false
                                  << kInvalidAddress;
        QTest::newRow("yes, script")
            << QByteArray("javascript:alert(1)") << yes << false << kInvalidAddress;
        QTest::newRow("yes, relative")
            << QByteArray("melvaro.exe") << yes << false << kInvalidAddress;
        // The null address makes OfferRecord() leave the pieces out. The update is still offered,
        // and only the answer 是 brings up the invalid address notice.
        QTest::newRow("yes, no address") << QByteArray() << yes << false << kInvalidAddress;
        // The address comes to 22 + 307200 = 307222 bytes. Its form is fine, so its length alone
        // has to rule it out.
        QTest::newRow("yes, address too long")
            << QByteArray("http://127.0.0.1:1/?q=" + QByteArray(300 * 1024, 'a')) << yes << false
            << kInvalidAddress;
        // The bytes D6 D0 cannot be UTF-8, since D6 announces a continuation byte and D0 is not
        // one.
        QTest::newRow("yes, address not UTF-8")
            << QByteArray("http://127.0.0.1:1/\xd6\xd0") << yes << false << kInvalidAddress;
        QTest::newRow("no") << page << QStringLiteral("否") << false << QString();
    }

    void answers() {
        QFETCH(QByteArray, address);
        QFETCH(QString, answer);
        QFETCH(bool, handedOver);
        QFETCH(QString, followUp);
        server_.route(kRecordPath, HttpResponse::ok(OfferRecord(address)));

        {
            // The inner scope ends this driver before the next one is made, so 是 or 否 is never
            // tried on the follow-up box.
            test::ModalDriver driver(answer);
            click(kUpdateButton);
            QVERIFY(driver.waitForBox());
            QCOMPARE(Sorted(driver.box().buttons), kYesNo);
        }

        if (handedOver) {
            // The window closes some time after the answer, once the opener has finished, so this
            // keeps the event loop turning until it is gone.
            QTRY_VERIFY(!rt().IsLoaded(kMainWindow));
            // Compares the whole list, so the test fails if the address was changed or handed over
            // twice.
            QCOMPARE(opener_.addresses(), QByteArrayList{address});
            QCOMPARE(OpenBoxes(), 0);
            return;
        }
        QCoreApplication::sendPostedEvents(); // a posted close would run now
        QVERIFY(opener_.addresses().isEmpty());
        QVERIFY(rt().IsLoaded(kMainWindow));
        QVERIFY(rt().Window(kMainWindow)->isVisible());
        if (followUp.isEmpty()) {
            QCOMPARE(OpenBoxes(), 0);
            return;
        }
        test::ModalDriver next(QStringLiteral("确定"));
        QVERIFY(next.waitForBox());
        QCOMPARE(next.box().text, followUp);
        QCOMPARE(next.box().title, QStringLiteral("提示"));
        QCOMPARE(next.box().buttons, kOk);
    }

    // One check at a time: clicks while the server hangs start nothing, and
    // a click while its box is open brings that box forward.
    void oneCheckAtATime() {
        melvaro::update::testing::SetTransferLimits({1000, 100, 1, 2500});
        // Runs on each way out, including the early return of a failed QVERIFY, so the short
        // limits cannot leak into later tests.
        const auto restore = qScopeGuard([] { melvaro::update::testing::SetTransferLimits({}); });
        server_.route(kRecordPath, HttpResponse::neverAnswer());
        click(kUpdateButton);
        // Waiting for the request makes sure the first check is really under way before the other
        // clicks arrive.
        QVERIFY(server_.waitForRequests(1));
        for (int i = 0; i < 60; ++i) {
            click(kUpdateButton);
        }
        // The hanging check gives up at its short limit and shows its box. Sixty further clicks
        // must not have queued up more boxes.
        QTRY_COMPARE_WITH_TIMEOUT(OpenBoxes(), 1, 15000);
        QCOMPARE(server_.requestCount(), 1);

        QWidget* box = test::modal::openBoxes().constFirst();
        QWidget* window = rt().Window(kMainWindow);
        // The main window is made active first. Otherwise the box might already be active, and the
        // click would prove nothing about bringing it forward.
        window->activateWindow();
        QTRY_VERIFY(window->isActiveWindow());
        click(kUpdateButton);
        QTRY_COMPARE(QApplication::activeWindow(), box);
        QCOMPARE(OpenBoxes(), 1);
        QCOMPARE(server_.requestCount(), 1);

        // Once the box is closed, the next click checks again.
        {
            test::ModalDriver driver(QStringLiteral("确定"));
            QVERIFY(driver.waitForBox());
        }
        server_.route(kRecordPath, HttpResponse::ok("latest///3.2.5.0"));
        test::ModalDriver driver;
        QVERIFY(checkAndWaitForBox(driver));
        QCOMPARE(driver.box().text, kUpToDate);
        // The count runs over the whole test: one request for the hanging check and one for this
        // new one.
        QCOMPARE(server_.requestCount(), 2);
    }

    // The window closes only once the opener reports that it took the
    // address; otherwise the address is shown and on the clipboard.
    void handOver_data() {
        QTest::addColumn<QByteArray>("behaviour"); // of the opener; null: there is none
        QTest::addColumn<bool>("taken");
        QTest::newRow("takes it") << QByteArray("exit 0") << true;
        // Slower than the others but successful: during the two seconds the window has to stay
        // open, which handOver() checks.
        QTest::newRow("takes a moment") << QByteArray("sleep 2; exit 0") << true;
        QTest::newRow("starts, then fails") << QByteArray("exit 4") << false;
        // $$ is the script's own process, so it dies by a signal and never gives an exit status.
        QTest::newRow("killed") << QByteArray("kill -KILL $$") << false;
        // exec turns the script's process into the sleep itself, so ending that process leaves no
        // sleep running behind it.
        QTest::newRow("never answers") << QByteArray("exec sleep 600") << false;
        QTest::newRow("no opener") << QByteArray() << false;
    }

    void handOver() {
        QFETCH(QByteArray, behaviour);
        QFETCH(bool, taken);
        const QByteArray address = "http://127.0.0.1:1/download/melvaro.html";
        server_.route(kRecordPath, HttpResponse::ok(OfferRecord(address)));
        // Long enough for a slow opener on a busy machine, short for the hung one.
        melvaro::update::testing::SetOpenerWait(
            std::chrono::milliseconds(behaviour.contains("exec sleep") ? 1500 : 30000));
        if (behaviour.isNull()) {
            qputenv("PATH", QByteArray(QFile::encodeName(opener_.binDir()) + "/none"));
        } else {
            opener_.setBehaviour(behaviour);
        }

        {
            test::ModalDriver driver(QStringLiteral("是"));
            click(kUpdateButton);
            QVERIFY(driver.waitForBox());
        }
        if (!behaviour.isNull()) {
            QTRY_COMPARE(opener_.addresses(), QByteArrayList{address});
            QVERIFY(!behaviour.startsWith("sleep") || rt().IsLoaded(kMainWindow)); // still running
        }
        if (taken) {
            QTRY_VERIFY(!rt().IsLoaded(kMainWindow));
            QCOMPARE(OpenBoxes(), 0);
            return;
        }
        test::ModalDriver next(QStringLiteral("确定"));
        next.onShown([](QWidget* box) {
            const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                box->grab().save(dir + QStringLiteral("/update-open-failed.png"));
            }
        });
        QVERIFY(next.waitForBox(10000));
        QCOMPARE(next.box().text,
                 QStringLiteral("无法打开下载页面，下载地址已复制到剪贴板，请粘贴到浏览器中打开：\n"
                                "http://127.0.0.1:1/download/melvaro.html"));
        QCOMPARE(next.box().title, QStringLiteral("提示"));
        QCOMPARE(next.box().buttons, kOk);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(address));
        QCoreApplication::sendPostedEvents(); // a posted close would run now
        QVERIFY(rt().IsLoaded(kMainWindow));
        QVERIFY(rt().Window(kMainWindow)->isVisible());
    }

    void openerErrors_data() {
        QTest::addColumn<QByteArray>("debug"); // MELVARO_DEBUG, empty: not set
        QTest::addColumn<bool>("shown");
        QTest::newRow("normal run") << QByteArray() << false;
        QTest::newRow("MELVARO_DEBUG=1") << QByteArray("1") << true;
    }

    // What the opener and the browser it starts print on their standard
    // error reaches ours only when diagnostics are wanted.
    void openerErrors() {
        QFETCH(QByteArray, debug);
        QFETCH(bool, shown);
        const melvaro::test::DebugVariable diagnostics(debug);
        const QByteArray warning = "xdg-open: the browser warns about its profile";
        opener_.setBehaviour("echo '" + warning + "' >&2; exit 0");
        const QByteArray address = "http://127.0.0.1:1/download/melvaro.html";
        server_.route(kRecordPath, HttpResponse::ok(OfferRecord(address)));
        test::StandardErrorCapture errors;
        QVERIFY(errors.capturing());
        {
            test::ModalDriver driver(QStringLiteral("是"));
            click(kUpdateButton);
            QVERIFY(driver.waitForBox());
        }
        // Closed once the opener has ended.
        QTRY_VERIFY(!rt().IsLoaded(kMainWindow));
        errors.stop();
        QCOMPARE(opener_.addresses(), QByteArrayList{address});
        QCOMPARE(errors.text().contains(warning), shown);
    }

    void noInformation_data() {
        QTest::addColumn<HttpResponse>("response");
        const QByteArray offer = OfferRecord("http://127.0.0.1:1/");
        // The body is a complete offer, so the status 500 alone must keep it from being used.
        QTest::newRow("server error with a record") << HttpResponse::withStatus(500, offer);
        QTest::newRow("not found") << HttpResponse::withStatus(404, offer);
        // Six slashes make two empty fields, so the version is missing although an address
        // follows.
        QTest::newRow("empty version") << HttpResponse::ok("//////" + kSep + "http://a/" + kSep);
        QTest::newRow("accepts, never answers") << HttpResponse::neverAnswer();
        // Bytes keep coming, so a wait that only looked for silence would never end; the transfer
        // as a whole needs a limit too.
        QTest::newRow("trickles a byte every 300 ms") << HttpResponse::trickle(300);
    }

    // The check always ends: short limits stand in for the program's 15, 20
    // and 60 seconds.
    void noInformation() {
        QFETCH(HttpResponse, response);
        melvaro::update::testing::SetTransferLimits({1000, 100, 1, 2500});
        const auto restore = qScopeGuard([] { melvaro::update::testing::SetTransferLimits({}); });
        server_.route(kRecordPath, response);

        test::ModalDriver driver(QStringLiteral("确定"));
        // The 15 seconds are for the test alone: far above the short limits, so a busy machine
        // does not fail it.
        QVERIFY(checkAndWaitForBox(driver, 15000));
        QCOMPARE(driver.box().text, QStringLiteral("无法获取更新信息，请检查网络后重试。"));
        QCOMPARE(driver.box().buttons, kOk);
    }

    void hugeRecordFitsTheScreen_data() {
        QTest::addColumn<QByteArray>("notes");
        // One line of 307200 characters followed by 50000 short ones, so both the width and the
        // number of lines go far past what a box can show.
        QByteArray huge(300 * 1024, 'n');
        for (int i = 0; i < 50000; ++i) {
            huge += "\r\n修复第" + QByteArray::number(i) + "个问题";
        }
        QTest::newRow("300 KB of notes") << huge;
        // Within the character bounds, but each line wraps into several.
        QTest::newRow("ten lines of 200 wide characters")
            << QByteArrayList(10, QString(200, QChar(0x97F3)).toUtf8()).join("\r\n");
    }

    void hugeRecordFitsTheScreen() {
        QFETCH(QByteArray, notes);
        server_.route(kRecordPath, HttpResponse::ok(OfferRecord("http://127.0.0.1:1/", notes)));
        QRect screen;
        QSize size;
        // Stays -1 if the hook below never runs, so the comparison with 0 at the end also proves
        // that the box was measured.
        int buttonsOutside = -1;
        test::ModalDriver driver(QStringLiteral("否"));
        // The size has to be taken here, while the box is on the screen; after the driver's answer
        // it is closed.
        driver.onShown([&](QWidget* box) {
            screen = box->screen()->availableGeometry();
            size = box->frameGeometry().size();
            buttonsOutside = 0;
            for (QAbstractButton* button : qobject_cast<QMessageBox*>(box)->buttons()) {
                // Moves each button's rectangle into the box's coordinates and counts it unless it
                // lies wholly inside, since a button pushed past the edge could not be clicked.
                buttonsOutside +=
                    box->rect().contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size()))
                        ? 0
                        : 1;
            }
            const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR");
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                box->grab().save(dir + QStringLiteral("/update-huge-record-") +
                                 QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') +
                                 QStringLiteral(".png"));
            }
        });
        // Started before the click so that the longest gap also covers preparing and laying out
        // the huge text.
        test::LoopWatch watch;

        QVERIFY(checkAndWaitForBox(driver, 20000));
        QVERIFY(watch.waitForTicks(5)); // the window goes on running
        qInfo("box %dx%d on a screen of %dx%d; longest stall %lld ms", size.width(), size.height(),
              screen.width(), screen.height(), static_cast<long long>(watch.longestGapMs()));
        QVERIFY(size.width() <= screen.width() && size.height() <= screen.height());
        QCOMPARE(buttonsOutside, 0);
        QVERIFY2(watch.longestGapMs() < kStallBoundMs,
                 qPrintable(QStringLiteral("stalled for %1 ms").arg(watch.longestGapMs())));
    }

    void silentServerKeepsTheWindowUsable() {
        server_.route(kRecordPath, HttpResponse::neverAnswer());
        test::LoopWatch watch;

        click(kUpdateButton);
        QVERIFY(server_.waitForRequests(1));
        // Twenty ticks of the event loop while the request is unanswered show that the check does
        // not wait on the window's thread.
        QVERIFY(watch.waitForTicks(20));
        QVERIFY2(watch.longestGapMs() < kStallBoundMs,
                 qPrintable(QStringLiteral("stalled for %1 ms").arg(watch.longestGapMs())));
        QCOMPARE(OpenBoxes(), 0);
        // A page change needs the window to handle the click and redraw, so it shows more than
        // ticking alone.
        click(QStringLiteral("首页按钮"));
        QVERIFY(find(mw::HomePage)->isVisible());
        // cleanup() then ends the runtime while the check still waits.
    }

    // Ending a whole process can't be tried inside the test program, so a separate one starts a
    // check, is told to quit, and must end while the server is still silent.
    void exitingWhileACheckWaitsEndsTheProcess() {
        server_.route(kRecordPath, HttpResponse::neverAnswer());
        QTemporaryDir storage;
        QProcess probe;
        // Passes the probe's output through to the test's own, so its messages show up beside a
        // failure.
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(QStringLiteral(UPDATE_EXIT_PROBE), {server_.hostPort(), storage.path()});
        QVERIFY(probe.waitForStarted());
        // Proves that the probe's check is waiting before it is told to quit. The long limit
        // covers the start of a whole program.
        QVERIFY(server_.waitForRequests(1, 60000));

        QElapsedTimer clock;
        clock.start();
        probe.write("quit\n");
        // Five seconds is less than the program's own transfer limits of 15, 20 and 60 seconds, so
        // sitting out the transfer would fail here.
        QVERIFY2(probe.waitForFinished(5000), "the program did not end");
        qInfo("ended %lld ms after its window was closed", static_cast<long long>(clock.elapsed()));
        // Checked before the exit code, which means something only if the process was not ended by
        // a crash.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
    }
};

MELVARO_TEST_MAIN(UpdateCheckTest)
#include "tst_update_check.moc"
