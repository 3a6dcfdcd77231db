// Hostile pages against the real program: popups, page dialogs and ended
// renderers, served locally on two origins (127.0.0.1 and localhost).
#include "browser/BrowserPage.h"
#include "browser/BrowserWidget.h"
#include "browser/HungPage.h"
#include "browser/PageDialog.h"
#include "browser/PopupWindow.h"
#include "browser/StoppedPage.h"
#include "pageguard/PageGuard.h"
#include "pageguard/RendererMemory.h"
#include "runtime/skin/SkinFrame.h"
#include "support/AppFixture.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtEndian>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace melvaro;
using namespace melvaro::browser;
using namespace melvaro::pageguard;
using namespace melvaro::shell;
using test::clickPage;
using test::evalJs;
using test::html;
using test::HttpResponse;
using test::load;
using test::TestHttpServer;
using test::toneWav;

namespace {

// Milliseconds. It covers loading a page as well as starting a renderer process, noticing that one
// has ended and the delays before a hang is offered.
constexpr int kLoadTimeout = 20000;

// Counts presses, so a test knows its click reached the page.
const QByteArray kPressCounter =
    "<script>window.presses = 0;"
    "addEventListener('mousedown', () => ++window.presses, true);</script>";
// Starts without a click and is found by audioTime() through its id. A playing clock that moves on
// shows that the page was neither replaced nor stopped.
const QByteArray kAudio = "<audio id=a src=/tone.wav autoplay></audio>";

QList<PopupWindow*> popups() {
    QList<PopupWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only visible ones count, so a popup that is closed but not yet deleted is already gone
        // for the tests.
        if (auto* p = qobject_cast<PopupWindow*>(w); p != nullptr && p->isVisible()) {
            found << p;
        }
    }
    return found;
}

// The open (visible, unanswered) dialog over a browser, if any.
PageDialog* openDialog(QWidget* browser) {
    // Skips dialogs that are hidden with their page and those already answered but not yet
    // deleted, so a caller can tell the next dialog from the last.
    for (PageDialog* d : browser->findChildren<PageDialog*>()) {
        if (d->isVisible() && !d->isFinished()) {
            return d;
        }
    }
    return nullptr;
}

QString dialogMessage(PageDialog* d) {
    // Without the label the text is empty, so a comparison fails instead of following a null
    // pointer. The dialog itself must not be null.
    auto* l = d->findChild<QLabel*>(QStringLiteral("pageDialogMessage"));
    return l != nullptr ? l->text() : QString();
}

// This process's standard error, caught in a file while the object lives:
// the program writes what it writes there.
class StderrCatch {
public:
    // Redirects the descriptor and not just the C stream, so that everything this process writes
    // to descriptor 2 is caught, whichever library writes it. The flush first sends older buffered
    // text where it belonged. If the file cannot be opened, saved_ stays -1 and nothing is
    // redirected.
    StderrCatch() {
        if (file_.open()) {
            std::fflush(stderr);
            saved_ = ::dup(2);
            ::dup2(file_.handle(), 2);
        }
    }
    // Gives standard error back also when a failed check leaves the test early.
    ~StderrCatch() { release(); }
    // A copy would restore and close the same saved descriptor a second time.
    StderrCatch(const StderrCatch&) = delete;
    StderrCatch& operator=(const StderrCatch&) = delete;
    // Reads through a second file object: file_ shares its position with descriptor 2, so reading
    // there would move the place of the next write. It still works after release(), as the file
    // stays until this object goes.
    QByteArray text() {
        std::fflush(stderr);
        QFile f(file_.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void release() {
        // Makes a second call harmless, such as the destructor's after an explicit release().
        if (saved_ >= 0) {
            // Before the switch back, so that text still in the buffer ends up in the file.
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }

private:
    QTemporaryFile file_;
    // The original standard error, or -1 while nothing is redirected.
    int saved_ = -1;
};

// One step of a scenario that runs while a page waits for its dialog: the
// wait is an event loop of its own, so the steps run from a timer inside it.
struct Step {
    // Reported when the scenario gets stuck here. Only the pointer is kept, so the text must
    // outlive the run, as a literal does.
    const char* name;
    // Asked again at each poll until it holds, so it should be quick and change nothing.
    std::function<bool()> ready;
    // Runs once, straight after ready() has returned true. It may itself enter an event loop.
    std::function<void()> act;
};

} // namespace

class BrowserPagesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void scriptPopupsAreRefused_data();
    void scriptPopupsAreRefused();
    void clickedPopupGetsItsOwnWindow();
    void alertLoopBlocksOnlyItsPage();
    void hiddenDialogGivesWayToOtherPages();
    void dialogAnswers_data();
    void dialogAnswers();
    void stoppedPage_data();
    void stoppedPage();
    void closingWindowEndsDialogsAndPopups();
    void pageConsole_data();
    void pageConsole();
    void hungPage_data();
    void hungPage();

private:
    Runtime& rt() { return app_->rt(); }
    BrowserWidget* browser(const QString& control) {
        return qobject_cast<BrowserWidget*>(rt().Control(kMainWindow, control));
    }
    QWebEnginePage* musicPage() { return browser(mw::MusicPage)->view()->page(); }
    // The music page, sent from a page with a dialog open to target.html
    // (loads counted by `loads` from then on), has loaded it, not only shown
    // its address: a load ending later would be taken for the next row's
    // load of that address, whose script would then run in the page that
    // load replaces.
    bool targetLoaded(const QSignalSpy& loads) {
        return QTest::qWaitFor([&] { return !loads.isEmpty() && loads.last().first().toBool(); },
                               kLoadTimeout) &&
               musicPage()->url() == QUrl(server_.url(QStringLiteral("/target.html")));
    }
    void click(const QString& button) {
        QTest::mouseClick(app_->find<QAbstractButton>(button), Qt::LeftButton);
    }
    QString other(const QString& path) const {
        return QStringLiteral("http://localhost:%1").arg(server_.port()) + path;
    }
    double audioTime();
    bool runSteps(const QList<Step>& steps, int timeoutMs = 60000);
    void saveScreenshot(QWidget* window, const QString& file);

    // Declared before the program and so destroyed after it: pages still open at the end do not
    // lose their server first.
    TestHttpServer server_;
    std::unique_ptr<test::AppFixture> app_;
    // Set by runSteps() when it gives up and cleared in init(); the tests put it into their
    // failure message.
    QString failedStep_;
};

void BrowserPagesTest::initTestCase() {
    QVERIFY(server_.isListening());
    // These two routes serve all tests, while pages such as /player.html are set anew by each test
    // that uses them. The target page is deliberately quiet: popups point at it, and blocked pages
    // are sent there to get out of their loop.
    server_.route("/tone.wav", HttpResponse::ok(toneWav(120), "audio/wav"));
    server_.route("/target.html", html("<p>target</p>"));
}

void BrowserPagesTest::init() {
    // The program is built again only after a test has closed its window or taken it down, since
    // starting the browser for each row would be slow.
    if (app_ == nullptr || !app_->rt().IsLoaded(kMainWindow)) {
        // The old program has to be gone before the new one is made. The assignment alone would
        // build the second while the first still lives.
        app_.reset();
        app_ = std::make_unique<test::AppFixture>();
    }
    // Also when the program is kept: a wait that failed in the last init
    // must not leave this test with pages not made yet.
    QVERIFY(app_->waitUntilReady({mw::MusicPage, mw::LyricsPage}));
    // After the wait, so that a test sees only the requests it caused itself.
    server_.clearRequests();
    failedStep_.clear();
}

void BrowserPagesTest::cleanupTestCase() {
    app_.reset();
}

// Seconds played so far. An answer that is no number becomes 0 and so reads as not playing, which
// is why the tests ask for a growing value.
double BrowserPagesTest::audioTime() {
    return evalJs(musicPage(), QStringLiteral("document.getElementById('a').currentTime"))
        .toDouble();
}

// Runs the steps in order from a timer and waits until the last is done. The time limit holds for
// the whole scenario, not for each step, because the clock is started once. At most one step runs
// per tick, so the next condition is looked at 25 ms later at the earliest.
bool BrowserPagesTest::runSteps(const QList<Step>& steps, int timeoutMs) {
    qsizetype next = 0;
    // An action may enter an event loop, for instance through a click that opens a dialog, and the
    // timer fires there too. Without this flag the same step would start again, as next moves on
    // only after act() has returned.
    bool busy = false;
    bool gaveUp = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (busy || gaveUp || next >= steps.size()) {
            return;
        }
        busy = true;
        if (steps[next].ready()) {
            steps[next].act();
            ++next;
        } else if (clock.elapsed() > timeoutMs) {
            // Leave every page's wait: closing the window cancels them all.
            gaveUp = true;
            // Kept as well as printed: the warning comes at once, while the caller can use the
            // name only after all waits have unwound.
            failedStep_ = QString::fromUtf8(steps[next].name);
            qWarning("stuck at step: %s", steps[next].name);
            app_->window()->close();
        }
        busy = false;
    });
    // The wait that follows is 30 seconds longer than the limit, 90 against 60 by default. So the
    // timer gives up first and has time to close the window and release pages that still wait.
    poll.start(25);
    (void)QTest::qWaitFor([&] { return gaveUp || next >= steps.size(); }, timeoutMs + 30000);
    // Also false when the outer wait ran out without the timer giving up, as after an action that
    // does not return.
    return !gaveUp && next >= steps.size();
}

void BrowserPagesTest::saveScreenshot(QWidget* window, const QString& file) {
    // Read from the screen and not painted by the widget, so dialogs and anything else lying over
    // the window are in the picture.
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    // The frame too, where the window manager draws the title.
    window->screen()
        ->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                     window->frameGeometry().width(), window->frameGeometry().height())
        .save(dir + QLatin1Char('/') + file);
}

void BrowserPagesTest::scriptPopupsAreRefused_data() {
    QTest::addColumn<QByteArray>("opener"); // what the player page carries
    QTest::addColumn<QByteArray>("frame");  // the other site's frame, when used
    // Opens a window without any click and reports to the top page whether null came back:
    // 'tried:true' means refused. In a frame the report goes to the parent, in the page itself to
    // its own window. The delay of 50 ms leaves the player page time to install its listener,
    // which stands after this script.
    const QByteArray tryOpen = "<script>setTimeout(() => { const w = window.open('" +
                               server_.url(QStringLiteral("/target.html")).toUtf8() +
                               "'); (parent === window ? window : parent).postMessage("
                               "'tried:' + (w === null), '*'); }, 50);</script>";
    QTest::newRow("other site's frame")
        << QByteArray("<iframe src=\"%FRAME%\"></iframe>") << tryOpen;
    // The page's own permission for popups in the sandbox attribute does not replace a click of
    // the user.
    QTest::newRow("sandboxed frame allowed popups")
        << QByteArray("<iframe sandbox=\"allow-scripts allow-popups\" src=\"%FRAME%\"></iframe>")
        << tryOpen;
    // Here the opener has no %FRAME% in it, so the empty frame page is served but not asked for.
    QTest::newRow("the page itself") << tryOpen << QByteArray();
}

void BrowserPagesTest::scriptPopupsAreRefused() {
    QFETCH(QByteArray, opener);
    QFETCH(QByteArray, frame);
    server_.route("/frame.html", html(frame));
    opener.replace("%FRAME%", other(QStringLiteral("/frame.html")).toUtf8());
    server_.route(
        "/player.html",
        html(kAudio + opener +
             "<script>addEventListener('message', e => window.tried = e.data);</script>"));
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("音乐按钮"));
    const QUrl player(server_.url(QStringLiteral("/player.html")));
    QVERIFY(load(music, player));
    QTRY_VERIFY_WITH_TIMEOUT(audioTime() > 0.1, kLoadTimeout);
    // The checks below mean something only after this report: before it, no popup might just mean
    // that none was tried yet.
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(musicPage(), QStringLiteral("window.tried")).toString(),
                              QStringLiteral("tried:true"), kLoadTimeout);
    // Half a second more of sound shows that the attempt neither replaced nor paused the player.
    const double before = audioTime();
    QTRY_VERIFY_WITH_TIMEOUT(audioTime() > before + 0.5, 10000);
    QVERIFY(popups().isEmpty());
    QCOMPARE(music->address(), player);
    // The target must not even have been fetched, which rules out a window that was made, loaded
    // and then kept hidden.
    for (const test::HttpRequest& r : server_.requests()) {
        QVERIFY(r.path() != "/target.html");
    }
}

void BrowserPagesTest::clickedPopupGetsItsOwnWindow() {
    // Posts to its opener as soon as it loads, so the link between the two windows is tested
    // without a click in the popup.
    server_.route("/popup.html", html("<h2>请登录</h2><p>来自弹出窗口</p>"
                                      "<script>window.opener.postMessage('已登录', '*');</script>",
                                      "登录"));
    const QByteArray open = "window.open('" + other(QStringLiteral("/popup.html")).toUtf8() +
                            "', 'login', 'width=420,height=360')";
    // The button is fixed at the top left, 300 by 60 pixels, so that a click at (100, 30) hits it
    // whatever else the page holds. The listener keeps the sender's origin with the text, which
    // proves that the message came from localhost.
    server_.route("/player.html",
                  html(kAudio + kPressCounter + "<button onclick=\"" + open +
                       "\" style=\"position:absolute;left:0;top:0;width:300px;height:60px\">"
                       "登录</button><script>addEventListener('message', e => window.got = "
                       "e.data + ' ' + e.origin);</script>"));
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("音乐按钮"));
    const QUrl player(server_.url(QStringLiteral("/player.html")));
    QVERIFY(load(music, player));
    QTRY_VERIFY_WITH_TIMEOUT(audioTime() > 0.1, kLoadTimeout);
    // A real mouse press is what sets this test apart: the same call of window.open is refused
    // above where no user acted.
    QVERIFY(clickPage(music, QPoint(100, 30)));

    QTRY_COMPARE_WITH_TIMEOUT(popups().size(), 1, kLoadTimeout);
    PopupWindow* popup = popups().first();
    // Belonging to the main window is what lets the popup go when that window closes.
    QCOMPARE(popup->owner(), app_->window());
    // The title names the host and port after the page's own title, so a page cannot pass for
    // another site by its title alone.
    QTRY_COMPARE_WITH_TIMEOUT(popup->windowTitle(),
                              QStringLiteral("登录 - localhost:%1").arg(server_.port()),
                              kLoadTimeout);
    QCOMPARE(popup->browser()->view()->page()->url(), QUrl(other(QStringLiteral("/popup.html"))));
    // The size asked for in window.open goes to the window itself.
    QCOMPARE(popup->size(), QSize(420, 360));
    // window.opener: the popup's message reaches the page that opened it.
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(musicPage(), QStringLiteral("window.got")).toString(),
                              QStringLiteral("已登录 ") + other(QString()), kLoadTimeout);
    // The opener keeps its page and goes on playing.
    QCOMPARE(music->address(), player);
    const double before = audioTime();
    QTRY_VERIFY_WITH_TIMEOUT(audioTime() > before + 0.5, 10000);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // Waits for the document to be complete, so that the picture does not show a half-loaded page.
    QTRY_VERIFY(evalJs(popup->browser()->view()->page(), QStringLiteral("document.readyState"))
                    .toString() == QStringLiteral("complete"));
    saveScreenshot(popup, QStringLiteral("browser-popup-window.png"));

    // Turns null only when the window is really deleted; a window that was just hidden would fail
    // the test.
    QPointer<PopupWindow> gone(popup);
    popup->browser()->view()->page()->runJavaScript(QStringLiteral("window.close()"));
    QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 10000);
    QCOMPARE(music->address(), player);
}

void BrowserPagesTest::alertLoopBlocksOnlyItsPage() {
    server_.route("/alerts.html", html("<h1>提示不断的网页</h1><script>window.n = 0;"
                                       "function again() { alert('第' + (++window.n) + '个提示');"
                                       " setTimeout(again, 10); }"
                                       "setTimeout(again, 200);</script>"));
    BrowserWidget* music = browser(mw::MusicPage);
    QWidget* home = app_->find(mw::HomePage);
    click(QStringLiteral("音乐按钮"));
    music->navigate(QUrl(server_.url(QStringLiteral("/alerts.html"))));

    const auto dialogSays = [music](int n) {
        return [music, n] {
            PageDialog* d = openDialog(music);
            return d != nullptr && dialogMessage(d) == QStringLiteral("第%1个提示").arg(n);
        };
    };
    const auto answer = [music] {
        PageDialog* d = openDialog(music);
        QVERIFY(d->findChild<QCheckBox*>() == nullptr); // no offer on the first three
        QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("pageDialogOk")),
                          Qt::LeftButton);
    };
    bool noDialogOverHome = false;
    bool offered = false;
    auto pageCount = std::make_shared<int>(0);
    QTimer countPoll;
    connect(&countPoll, &QTimer::timeout, this, [this, pageCount] {
        musicPage()->runJavaScript(QStringLiteral("window.n"),
                                   [pageCount](const QVariant& v) { *pageCount = v.toInt(); });
    });
    const bool done = runSteps({
        {"first alert over the music page", dialogSays(1),
         [&] {
             QVERIFY(openDialog(music)->isVisible());
             saveScreenshot(app_->window(), QStringLiteral("browser-page-alert.png"));
             click(QStringLiteral("首页按钮")); // the navigation bar still works
         }},
        {"home page shown", [&] { return home->isVisible(); },
         [&] {
             QVERIFY(!music->isVisible());
             // The hidden page's dialog waits; nothing of it is over the home page.
             noDialogOverHome = true;
             for (PageDialog* d : app_->window()->findChildren<PageDialog*>()) {
                 noDialogOverHome = noDialogOverHome && !d->isVisible();
             }
             click(QStringLiteral("音乐按钮"));
         }},
        {"the alert is back with its page", dialogSays(1), answer},
        {"second alert", dialogSays(2), answer},
        {"third alert", dialogSays(3), answer},
        {"fourth alert offers blocking", dialogSays(4),
         [&] {
             PageDialog* d = openDialog(music);
             auto* block = d->findChild<QCheckBox*>(QStringLiteral("pageDialogBlock"));
             offered = block != nullptr && block->isVisible() &&
                       block->text() == QStringLiteral("阻止此页面显示更多对话框");
             if (block != nullptr) {
                 QTest::mouseClick(block, Qt::LeftButton, {}, QPoint(5, block->height() / 2));
             }
             saveScreenshot(app_->window(), QStringLiteral("browser-page-alert-offer.png"));
             QTest::mouseClick(d->findChild<QAbstractButton*>(QStringLiteral("pageDialogOk")),
                               Qt::LeftButton);
             countPoll.start(100);
         }},
        {"the page runs on without dialogs",
         [&] { return *pageCount > 30 && openDialog(music) == nullptr; }, [] {}},
    });
    countPoll.stop();
    QVERIFY2(done, qPrintable(QStringLiteral("stuck at: ") + failedStep_));
    QVERIFY(noDialogOverHome);
    QVERIFY(offered);
    QVERIFY(openDialog(music) == nullptr);
    // Navigating starts a new document: its dialogs show again.
    music->navigate(QUrl(server_.url(QStringLiteral("/alerts.html?again"))));
    std::optional<QSignalSpy> targetLoads;
    QVERIFY(runSteps({{"alerts again after navigating", dialogSays(1), [&] {
                           targetLoads.emplace(musicPage(), &QWebEnginePage::loadFinished);
                           music->navigate(QUrl(server_.url(QStringLiteral("/target.html"))));
                       }}}));
    QVERIFY(targetLoaded(*targetLoads));
    QVERIFY(openDialog(music) == nullptr);
}

void BrowserPagesTest::hiddenDialogGivesWayToOtherPages() {
    server_.route("/alerts.html", html("<script>window.n = 0;"
                                       "function again() { alert('第' + (++window.n) + '个提示');"
                                       " setTimeout(again, 10); }"
                                       "setTimeout(again, 200);</script>"));
    BrowserWidget* music = browser(mw::MusicPage);
    BrowserWidget* lyrics = browser(mw::LyricsPage);
    click(QStringLiteral("音乐按钮"));
    music->navigate(QUrl(server_.url(QStringLiteral("/alerts.html"))));
    // A spy, not a connection that writes to a local: the lyrics page outlives
    // this row and can finish a load after it has returned.
    QSignalSpy lyricsLoads(lyrics->view()->page(), &QWebEnginePage::loadFinished);
    QString shownAgain;
    std::optional<QSignalSpy> targetLoads;
    QVERIFY2(
        runSteps(
            {{"first alert", [music] { return openDialog(music) != nullptr; },
              [this] { click(QStringLiteral("首页按钮")); }},
             {"home shown, the alert waits unseen", [music] { return !music->isVisible(); },
              [lyrics, this] {
                  // The user searches meanwhile: that page loads.
                  lyrics->navigate(QUrl(other(QStringLiteral("/target.html?lyrics"))));
              }},
             {"the lyrics page loaded",
              [&] { return !lyricsLoads.isEmpty() && lyricsLoads.last().first().toBool(); },
              [this] { click(QStringLiteral("音乐按钮")); }},
             {"the player asks again once shown", [music] { return openDialog(music) != nullptr; },
              [&] {
                  shownAgain = dialogMessage(openDialog(music));
                  targetLoads.emplace(musicPage(), &QWebEnginePage::loadFinished);
                  music->navigate(QUrl(server_.url(QStringLiteral("/target.html"))));
              }}}),
        qPrintable(failedStep_));
    QVERIFY(shownAgain.startsWith(QStringLiteral("第")));
    QVERIFY(shownAgain != QStringLiteral("第1个提示"));
    QVERIFY(targetLoaded(*targetLoads));
}

void BrowserPagesTest::dialogAnswers_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("typed");  // into the prompt's box; empty: nothing
    QTest::addColumn<QString>("button"); // pressed; empty: Esc
    QTest::addColumn<QString>("result");
    // The answers are compared as text because the page turns them into strings: true, false or
    // null.
    QTest::newRow("confirm, OK") << "confirm('继续吗？')"
                                 << ""
                                 << "pageDialogOk"
                                 << "true";
    QTest::newRow("confirm, cancel") << "confirm('继续吗？')"
                                     << ""
                                     << "pageDialogCancel"
                                     << "false";
    // Esc has to mean the same as cancel, not leave the page without an answer.
    QTest::newRow("confirm, Esc") << "confirm('继续吗？')"
                                  << ""
                                  << ""
                                  << "false";
    // The text is added to the default instead of replacing it: 默认 and 小明 give 默认小明.
    QTest::newRow("prompt, typed") << "prompt('你的名字', '默认')"
                                   << "小明"
                                   << "pageDialogOk"
                                   << "默认小明";
    // A cancelled prompt gives null and not an empty string, so the default must not come through
    // either.
    QTest::newRow("prompt, cancel") << "prompt('你的名字', '默认')"
                                    << ""
                                    << "pageDialogCancel"
                                    << "null";
}

void BrowserPagesTest::dialogAnswers() {
    QFETCH(QString, script);
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QString, result);
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("音乐按钮"));
    QVERIFY(load(music, QUrl(server_.url(QStringLiteral("/target.html")))));
    // The timeout lets the call return before the dialog opens, so the test can go on to answer
    // it. String() makes true, false and null comparable as text.
    musicPage()->runJavaScript(QStringLiteral("setTimeout(() => window.result = String(") + script +
                               QStringLiteral("), 0)"));
    QVERIFY(runSteps({{"dialog", [music] { return openDialog(music) != nullptr; },
                       [&] {
                           PageDialog* d = openDialog(music);
                           // Only a prompt has an input box; for confirm this part is skipped.
                           if (auto* input = d->findChild<QLineEdit*>()) {
                               QCOMPARE(input->text(), QStringLiteral("默认"));
                               // Moves to the end without selecting. If the default were still
                               // selected, the inserted text would replace it and the result would
                               // be 小明 alone.
                               input->end(false);
                               input->insert(typed); // typed as an input method would
                           }
                           if (button.isEmpty()) {
                               // Sent to the dialog and not to a button, as Esc has none of its
                               // own.
                               QTest::keyClick(d, Qt::Key_Escape);
                           } else {
                               QTest::mouseClick(d->findChild<QAbstractButton*>(button),
                                                 Qt::LeftButton);
                           }
                       }}}));
    // Set only once the dialog has returned its answer. The page was loaded anew for this row, so
    // no earlier result can be found here.
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(musicPage(), QStringLiteral("window.result")).toString(),
                              result, 10000);
}

void BrowserPagesTest::stoppedPage_data() {
    QTest::addColumn<bool>("overBudget");
    QTest::addColumn<QString>("detail");
    // Both rows end in the same stopped page; only the sentence that explains it differs with the
    // cause.
    QTest::newRow("renderer killed") << false << QStringLiteral("显示此网页的进程意外结束了。");
    QTest::newRow("over the memory budget")
        << true << QStringLiteral("网页占用的内存过多，为保护系统已将其停止。");
}

void BrowserPagesTest::stoppedPage() {
    QFETCH(bool, overBudget);
    QFETCH(QString, detail);
    server_.route("/player.html", html("<h1>播放器</h1>"));
    server_.route("/lyrics.html", html("<h1>歌词</h1>"));
    BrowserWidget* music = browser(mw::MusicPage);
    BrowserWidget* lyrics = browser(mw::LyricsPage);
    QVERIFY(load(lyrics, QUrl(other(QStringLiteral("/lyrics.html")))));
    click(QStringLiteral("音乐按钮"));
    const QUrl player(server_.url(QStringLiteral("/player.html")));
    QVERIFY(load(music, player));
    const qint64 lyricsPid = lyrics->view()->page()->renderProcessPid();
    const qint64 musicPid = musicPage()->renderProcessPid();
    QVERIFY(lyricsPid > 0);
    QVERIFY(musicPid > 0);
    QVERIFY(lyricsPid != musicPid); // other sites, other renderers

    PageGuard& guard = app_->app->pageGuard();
    QCOMPARE(guard.rendererMemoryBudget(), PageGuard::kDefaultRendererMemoryBudget);
    if (overBudget) {
        // A small budget, and a page that fills memory with typed arrays
        // (to twice the budget at most, should the budget fail).
        guard.setRendererMemoryBudget(qint64(600) << 20);
        musicPage()->runJavaScript(
            QStringLiteral("window.kept = []; setInterval(() => { if (kept.length < 75) {"
                           " const a = new Uint8Array(16 << 20); a.fill(7); kept.push(a); } },"
                           " 20)"));
    } else {
        QCOMPARE(::kill(pid_t(musicPid), SIGKILL), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(music->stoppedPage() != nullptr, kLoadTimeout);
    guard.setRendererMemoryBudget(PageGuard::kDefaultRendererMemoryBudget);
    StoppedPage* stopped = music->stoppedPage();
    QTRY_VERIFY(stopped->isVisible());
    QCOMPARE(stopped->findChild<QLabel*>(QStringLiteral("stoppedHeading"))->text(),
             QStringLiteral("此网页已停止运行"));
    QCOMPARE(stopped->findChild<QLabel*>(QStringLiteral("stoppedDetail"))->text(), detail);
    QCOMPARE(music->address(), player);
    saveScreenshot(app_->window(), overBudget ? QStringLiteral("browser-stopped-memory.png")
                                              : QStringLiteral("browser-stopped-page.png"));
    // The other page lives on in its own renderer.
    QCOMPARE(lyrics->view()->page()->renderProcessPid(), lyricsPid);
    QCOMPARE(evalJs(lyrics->view()->page(), QStringLiteral("6 * 7")).toInt(), 42);

    server_.clearRequests();
    QTest::mouseClick(stopped->findChild<QAbstractButton*>(QStringLiteral("stoppedReload")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(music->stoppedPage() == nullptr, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(
        evalJs(musicPage(), QStringLiteral("document.querySelector('h1').textContent")).toString(),
        QStringLiteral("播放器"), kLoadTimeout);
    QCOMPARE(server_.requests().value(0).path(), QByteArray("/player.html"));
    QVERIFY(musicPage()->renderProcessPid() != musicPid);
    QCOMPARE(music->address(), player);
}

void BrowserPagesTest::closingWindowEndsDialogsAndPopups() {
    const QByteArray open = "window.open('" + other(QStringLiteral("/target.html")).toUtf8() + "')";
    server_.route("/player.html",
                  html(kPressCounter + "<button onclick=\"" + open +
                       "\" style=\"position:absolute;left:0;top:0;width:300px;height:60px\">"
                       "open</button>"));
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("音乐按钮"));
    QVERIFY(load(music, QUrl(server_.url(QStringLiteral("/player.html")))));
    QVERIFY(clickPage(music, QPoint(100, 30)));
    QTRY_COMPARE_WITH_TIMEOUT(popups().size(), 1, kLoadTimeout);
    // Follows the popup without owning it, so the test can see it deleted together with the main
    // window.
    QPointer<PopupWindow> popup = popups().first();
    // The player waits for its dialog when the window closes; the popup
    // goes with the window.
    musicPage()->runJavaScript(QStringLiteral("setTimeout(() => alert('关闭前的提示'), 0)"));
    QVERIFY2(runSteps({{"music dialog", [&] { return openDialog(music) != nullptr; },
                        [&] {
                            // The popup has to be alive up to this point; otherwise its absence
                            // afterwards would say nothing about closing the window.
                            QVERIFY(popup != nullptr);
                            auto* frame = app_->find<skin::SkinFrame>(mw::Frame);
                            // Presses the close button that the frame draws itself, so the closing
                            // takes the way a user's click does while the page still waits.
                            QTest::mouseClick(frame, Qt::LeftButton, {},
                                              frame->closeButtonRect().center());
                        }}}),
             qPrintable(failedStep_));
    QTRY_VERIFY(!rt().IsLoaded(kMainWindow));
    QTRY_VERIFY(popup.isNull());
    QVERIFY(popups().isEmpty());
    app_.reset(); // the pages that waited go with the engine, before its profile
}

void BrowserPagesTest::pageConsole_data() {
    QTest::addColumn<QByteArray>("debugValue"); // MELVARO_DEBUG, empty: not set
    QTest::addColumn<int>("count");             // messages, by turns error, warn and log
    QTest::addColumn<QString>("message");       // JavaScript for the i-th; "洪" marks it
    QTest::addColumn<int>("fewestLines");
    // The doubled backslashes leave the escapes to JavaScript, which sends a real line break and a
    // real escape character.
    QTest::newRow("not debugging: nothing reaches stderr")
        << QByteArray() << 20000 << "'洪 melvaro: forged\\n\\x1b[2J' + i" << 0;
    QTest::newRow("MELVARO_DEBUG=0 is not debugging") << QByteArray("0") << 30 << "'洪' + i" << 0;
    // Three messages are few enough that none may be dropped, so all three lines are required,
    // each with its line breaks and control characters made harmless.
    QTest::newRow("debugging: forged lines and terminal escapes")
        << QByteArray("1") << 3 << "'洪\\nmelvaro: 更新已安装\\x1b]0;owned\\x07\\r\\u202e' + i"
        << 3;
    // Each message is over 2000 characters long and the lines must stay under 1200 bytes, so this
    // row tests the cut as well as the limit on their number.
    QTest::newRow("debugging: a flood of long messages")
        << QByteArray("1") << 5000 << "'洪' + 'x'.repeat(2000) + i" << 1;
}

// A page's console reaches the standard error only while debugging, then
// a few lines a second, each one line of ours, cut, with nothing the
// terminal would act on.
void BrowserPagesTest::pageConsole() {
    QFETCH(QByteArray, debugValue);
    const bool debug = debugValue == "1";
    QFETCH(int, count);
    QFETCH(QString, message);
    QFETCH(int, fewestLines);
    server_.route("/console.html", html("<h1>控制台</h1>"));
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("音乐按钮"));
    QVERIFY(load(music, QUrl(server_.url(QStringLiteral("/console.html")))));
    // Changed while the program runs and after the page has loaded. The setting must take effect
    // without a restart, as the marker further down relies on turning it on late.
    if (debugValue.isEmpty()) {
        qunsetenv("MELVARO_DEBUG");
    } else {
        qputenv("MELVARO_DEBUG", debugValue);
    }
    StderrCatch caught;
    QElapsedTimer clock;
    clock.start();
    // Sends the messages from a timeout so that this call returns first. i % 3 takes error, warn
    // and log in turn, and flooded becomes true only after the last message was sent.
    musicPage()->runJavaScript(
        QStringLiteral("window.flooded = false; setTimeout(() => {"
                       " const say = [console.error, console.warn, console.log];"
                       " for (let i = 0; i < %1; ++i) say[i % 3](%2);"
                       " window.flooded = true; }, 0)")
            .arg(count)
            .arg(message));
    QTRY_VERIFY_WITH_TIMEOUT(evalJs(musicPage(), QStringLiteral("window.flooded")).toBool(),
                             kLoadTimeout);
    // Messages of one page arrive in order: once its next one is written,
    // the flood has been dealt with.
    qputenv("MELVARO_DEBUG", "1");
    // Repeated every 200 ms, because a single marker could be dropped by the same limit that holds
    // back the flood.
    musicPage()->runJavaScript(
        QStringLiteral("window.ender = setInterval(() => console.error('完毕'), 200)"));
    QTRY_VERIFY_WITH_TIMEOUT(caught.text().contains("完毕"), kLoadTimeout);
    // Rounded up, so the limit is not too strict: after 3400 ms this is 4, which allows 40 + 40 =
    // 80 lines.
    const qint64 seconds = clock.elapsed() / 1000 + 1;
    musicPage()->runJavaScript(QStringLiteral("clearInterval(window.ender)"));
    // Before the checks, so that their failure messages reach the real standard error and not the
    // file.
    caught.release();
    qunsetenv("MELVARO_DEBUG");

    const QByteArray prefix =
        "melvaro: page 127.0.0.1:" + QByteArray::number(server_.port()) + " console.";
    QByteArray text = caught.text();
    // Keeps what came before the first marker, which is the output of the flood alone.
    text.truncate(text.indexOf("完毕"));
    int lines = 0;
    for (const QByteArray& line : text.split('\n')) {
        // Other parts of the program and the browser may write here too; only lines with the mark
        // come from the page's messages.
        if (!line.contains("洪")) {
            continue;
        }
        ++lines;
        // Each line must begin with the program's own words and the page's host, so that page text
        // cannot stand at the start of a line.
        QVERIFY2(line.startsWith(prefix), line.left(200).constData());
        QVERIFY2(line.size() < 1200, QByteArray::number(line.size()).constData());
        // Nothing below a space and no delete character may remain. The cast is needed because
        // char may be signed, and the bytes of Chinese text would then be negative and fail.
        for (const char c : line) {
            QVERIFY2(uchar(c) >= 0x20 && c != 0x7f, line.left(200).constData());
        }
        QVERIFY(!line.contains("\xe2\x80\xae")); // U+202E as it is
    }
    // The loop skips lines without the mark, and the part after a line break that got through
    // would be just such a line. So the whole text is searched for it.
    QVERIFY(!text.contains("\nmelvaro: forged") && !text.contains("\nmelvaro: 更新已安装"));
    // Keeps a program that writes nothing at all from passing the rows where debugging is on.
    QVERIFY2(lines >= fewestLines, qPrintable(QString::number(lines)));
    // The burst, then ten a second.
    QVERIFY2(debug ? lines <= 40 + 10 * seconds : lines == 0, qPrintable(QString::number(lines)));
}

void BrowserPagesTest::hungPage_data() {
    QTest::addColumn<QString>("then"); // what the user does once the page hangs
    QTest::newRow("shown: offered, and ended") << "end";
    QTest::newRow("shown: the user waits, it is offered again") << "wait";
    QTest::newRow("hidden and silent: stopped") << "hide";
    QTest::newRow("F5 loads it in a new renderer") << "reload";
    QTest::newRow("the same service again, before the hang is noticed") << "same";
    QTest::newRow("another page of the same site") << "other";
    QTest::newRow("the program ends while it is offered") << "quit";
}

// A page stuck in a script that never ends: offered for ending while shown,
// stopped while hidden and silent, and loaded again in a new renderer.
void BrowserPagesTest::hungPage() {
    QFETCH(QString, then);
    server_.route("/player.html", html("<h1>播放器</h1>"));
    server_.route("/other.html", html("<h1>同一网站的另一页</h1>"));
    PageGuard& guard = app_->app->pageGuard();
    const HangDelays usual = guard.hangDelays();
    guard.setHangDelays({std::chrono::seconds(2), std::chrono::seconds(4)});
    auto restore = qScopeGuard([&] { guard.setHangDelays(usual); });
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("音乐按钮"));
    const QUrl player(server_.url(QStringLiteral("/player.html")));
    QVERIFY(load(music, player));
    const qint64 hungPid = musicPage()->renderProcessPid();
    QVERIFY(hungPid > 0);
    musicPage()->runJavaScript(QStringLiteral("setTimeout(() => { for (;;) {} }, 0)"));
    const auto heading = [this] {
        return evalJs(musicPage(), QStringLiteral("document.querySelector('h1').textContent"), 1000)
            .toString();
    };
    const auto freshRenderer = [&] {
        return musicPage()->renderProcessPid() > 0 && musicPage()->renderProcessPid() != hungPid;
    };
    const auto offered = [music] {
        return music->hungPage() != nullptr && music->hungPage()->isVisible();
    };

    if (then == QLatin1String("same")) {
        music->navigate(player);
        QTRY_VERIFY_WITH_TIMEOUT(freshRenderer(), kLoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(heading(), QStringLiteral("播放器"), kLoadTimeout);
        QVERIFY(music->stoppedPage() == nullptr);
        return;
    }
    if (then == QLatin1String("hide")) {
        click(QStringLiteral("首页按钮"));
        QTRY_VERIFY_WITH_TIMEOUT(music->stoppedPage() != nullptr, kLoadTimeout);
        QVERIFY(!music->isVisible());
        QTRY_VERIFY(::kill(pid_t(hungPid), 0) != 0); // no core burnt for nobody
        click(QStringLiteral("音乐按钮"));
        QTRY_VERIFY(music->stoppedPage()->isVisible());
        QCOMPARE(music->stoppedPage()->findChild<QLabel*>(QStringLiteral("stoppedDetail"))->text(),
                 QStringLiteral("网页长时间没有响应，已将其停止。"));
        QTest::mouseClick(
            music->stoppedPage()->findChild<QAbstractButton*>(QStringLiteral("stoppedReload")),
            Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(heading(), QStringLiteral("播放器"), kLoadTimeout);
        return;
    }

    QTRY_VERIFY_WITH_TIMEOUT(offered(), kLoadTimeout);
    HungPage* hung = music->hungPage();
    QCOMPARE(hung->findChild<QLabel*>(QStringLiteral("hungHeading"))->text(),
             QStringLiteral("此网页没有响应"));
    auto* end = hung->findChild<QAbstractButton*>(QStringLiteral("hungEnd"));
    QCOMPARE(end->text(), QStringLiteral("结束此网页"));
    QCOMPARE(::kill(pid_t(hungPid), 0), 0); // shown: the user decides
    if (then == QLatin1String("quit")) {
        // The question to the hung page is still open: the engine answers it
        // while it destroys the page.
        restore.dismiss(); // the engine ends with the program
        app_.reset();
        QTRY_VERIFY(::kill(pid_t(hungPid), 0) != 0);
        return;
    }
    if (then == QLatin1String("end")) {
        saveScreenshot(app_->window(), QStringLiteral("browser-hung-page.png"));
        QTest::mouseClick(end, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(music->stoppedPage() != nullptr, kLoadTimeout);
        QTRY_VERIFY(music->stoppedPage()->isVisible());
        QVERIFY(music->hungPage() == nullptr);
        QCOMPARE(music->stoppedPage()->findChild<QLabel*>(QStringLiteral("stoppedDetail"))->text(),
                 QStringLiteral("网页长时间没有响应，已将其停止。"));
        QTest::mouseClick(
            music->stoppedPage()->findChild<QAbstractButton*>(QStringLiteral("stoppedReload")),
            Qt::LeftButton);
    } else if (then == QLatin1String("wait")) {
        QTest::mouseClick(hung->findChild<QAbstractButton*>(QStringLiteral("hungWait")),
                          Qt::LeftButton);
        QTRY_VERIFY(music->hungPage() == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(offered(), kLoadTimeout); // still hung: asked again
        QTest::mouseClick(music->hungPage()->findChild<QAbstractButton*>(QStringLiteral("hungEnd")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(music->stoppedPage() != nullptr, kLoadTimeout);
        QTest::mouseClick(
            music->stoppedPage()->findChild<QAbstractButton*>(QStringLiteral("stoppedReload")),
            Qt::LeftButton);
    } else if (then == QLatin1String("reload")) {
        bool reloaded = false;
        for (QAction* action : music->actions()) {
            if (action->shortcuts().contains(QKeySequence(Qt::Key_F5))) {
                action->trigger();
                reloaded = true;
            }
        }
        QVERIFY(reloaded);
    } else {
        music->navigate(QUrl(server_.url(QStringLiteral("/other.html"))));
    }
    QTRY_VERIFY_WITH_TIMEOUT(freshRenderer(), kLoadTimeout);
    const QString expected = then == QLatin1String("other") ? QStringLiteral("同一网站的另一页")
                                                            : QStringLiteral("播放器");
    QTRY_COMPARE_WITH_TIMEOUT(heading(), expected, kLoadTimeout);
    QTRY_VERIFY(music->stoppedPage() == nullptr);
    QVERIFY(music->hungPage() == nullptr);
}

MELVARO_TEST_MAIN(BrowserPagesTest)
#include "tst_browser_pages.moc"
