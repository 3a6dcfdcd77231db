// Pages nobody sees or hears are put to rest, and come back as they were:
// real pages served locally, in browser views the way the program makes them.
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "pageguard/PageGuard.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

using namespace melvaro;
using namespace melvaro::browser;
using namespace melvaro::pageguard;
using test::evalJs;
using test::html;
using test::HttpResponse;
using test::TestHttpServer;
using Rest = QWebEnginePage::LifecycleState;

namespace {

constexpr int kLoadTimeout = 20000;
constexpr int kRestTimeout = 20000;
using std::chrono::milliseconds;

// Each page reports a tick to the server every 100 ms, so the test sees
// from outside whether its timers run.
const QByteArray kTicker = "<script>setInterval(() => fetch('/tick/' + location.search.slice(1)),"
                           " 100);</script>";

} // namespace

class PageRestTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void hiddenSilentPageSleepsWhilePlayingPageRuns();
    void discardedPageReloadsAtItsAddressWhenShown();
    void pausedPlayerKeepsItsPlace_data();
    void pausedPlayerKeepsItsPlace();
    void pageWithFormBeingFilledStaysAwake();
    void pageAtRestLoadsANewAddress();
    void minimizedWindowHidesItsPages();

private:
    BrowserWidget* addBrowser(const QString& path);
    int ticks(const QByteArray& name) const;
    // Lets time pass by the clock of a page that keeps running: its ticks.
    bool waitTicks(const QByteArray& running, int count);

    TestHttpServer server_;
    QTemporaryDir storage_;
    std::unique_ptr<BrowserEngine> engine_;
    std::unique_ptr<PageGuard> guard_;
    std::unique_ptr<QWidget> window_;
};

void PageRestTest::initTestCase() {
    QVERIFY(server_.isListening());
    server_.route("/tone.wav", HttpResponse::ok(test::toneWav(120), "audio/wav"));
    server_.routePrefix("/tick/", HttpResponse::ok(""));
    server_.route("/ticker.html", html("<p>ticker</p>" + kTicker));
    server_.route("/player.html",
                  html("<audio id=a src=/tone.wav autoplay loop></audio>" + kTicker));
    server_.route("/form.html", html("<input id=f name=f>" + kTicker));
    engine_ = std::make_unique<BrowserEngine>(storage_.path());
    guard_ = std::make_unique<PageGuard>(*engine_);
    guard_->setPageRestDelays({milliseconds(1000), milliseconds(3000)});
}

void PageRestTest::cleanup() {
    window_.reset();
}

BrowserWidget* PageRestTest::addBrowser(const QString& pathAndQuery) {
    if (window_ == nullptr) {
        window_ = std::make_unique<QWidget>();
        new QVBoxLayout(window_.get());
        window_->resize(640, 480);
        window_->show();
        if (!QTest::qWaitForWindowExposed(window_.get())) {
            return nullptr;
        }
    }
    auto* browser = new BrowserWidget(engine_.get(), window_.get());
    window_->layout()->addWidget(browser);
    browser->show();
    browser->materialize();
    return test::load(browser, QUrl(server_.url(pathAndQuery)), kLoadTimeout) ? browser : nullptr;
}

int PageRestTest::ticks(const QByteArray& name) const {
    int n = 0;
    for (const test::HttpRequest& r : server_.requests()) {
        n += r.path() == "/tick/" + name ? 1 : 0;
    }
    return n;
}

bool PageRestTest::waitTicks(const QByteArray& running, int count) {
    const int until = ticks(running) + count;
    return QTest::qWaitFor([&] { return ticks(running) >= until; }, kRestTimeout);
}

void PageRestTest::hiddenSilentPageSleepsWhilePlayingPageRuns() {
    BrowserWidget* silent = addBrowser(QStringLiteral("/ticker.html?silent"));
    BrowserWidget* player = addBrowser(QStringLiteral("/player.html?player"));
    QVERIFY(silent != nullptr && player != nullptr);
    QWebEnginePage* playerPage = player->view()->page();
    QTRY_VERIFY_WITH_TIMEOUT(playerPage->recentlyAudible(), kRestTimeout);

    silent->hide();
    player->hide();
    QTRY_COMPARE_WITH_TIMEOUT(silent->view()->page()->lifecycleState(), Rest::Frozen, kRestTimeout);
    const int silentTicks = ticks("silent");
    const double played =
        evalJs(playerPage, QStringLiteral("document.getElementById('a').currentTime")).toDouble();
    // Three seconds by the playing page's own timer, well past both delays.
    QVERIFY(waitTicks("player", 30));
    QCOMPARE(ticks("silent"), silentTicks);
    QVERIFY(silent->view()->page()->lifecycleState() != Rest::Active);
    QCOMPARE(playerPage->lifecycleState(), Rest::Active);
    QVERIFY(
        evalJs(playerPage, QStringLiteral("document.getElementById('a').currentTime")).toDouble() >
        played + 1.0);

    // Shown again, the sleeper runs again.
    silent->show();
    QTRY_COMPARE_WITH_TIMEOUT(silent->view()->page()->lifecycleState(), Rest::Active, kRestTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(ticks("silent") > silentTicks + 5, kRestTimeout);
}

void PageRestTest::discardedPageReloadsAtItsAddressWhenShown() {
    BrowserWidget* browser = addBrowser(QStringLiteral("/ticker.html?kept#part"));
    QVERIFY(browser != nullptr);
    const QUrl address = browser->address();
    QWebEnginePage* page = browser->view()->page();
    QVERIFY(evalJs(page, QStringLiteral("window.mark = 'before'; true")).toBool());

    browser->hide();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), Rest::Discarded, kRestTimeout);

    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    browser->show();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), Rest::Active, kRestTimeout);
    QVERIFY(finished.wait(kLoadTimeout));
    QCOMPARE(browser->address(), address);
    QCOMPARE(evalJs(page, QStringLiteral("typeof window.mark")).toString(),
             QStringLiteral("undefined")); // a new document, not the old one thawed
}

// A player started and paused (a radio page plays by itself when loaded) is
// never discarded: shown again, it is the same document, paused at the same
// place. A page whose media never played is silent like any other.
void PageRestTest::pausedPlayerKeepsItsPlace_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("audio"); // the element, as a script expression
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("kept");
    const QString inPage = QStringLiteral("document.getElementById('a')");
    QTest::newRow("played, then paused")
        << QByteArray("<audio id=a src=/tone.wav></audio>") << inPage << true << true;
    QTest::newRow("played by itself, then paused")
        << QByteArray("<audio id=a src=/tone.wav autoplay></audio>") << inPage << false << true;
    QTest::newRow("played in a frame, then paused")
        << QByteArray("<iframe id=f src=/framed.html></iframe>")
        << QStringLiteral("document.getElementById('f').contentDocument.getElementById('a')")
        << true << true;
    QTest::newRow("loaded, never played")
        << QByteArray("<audio id=a src=/tone.wav preload=auto></audio>") << inPage << false
        << false;
}

void PageRestTest::pausedPlayerKeepsItsPlace() {
    QFETCH(QByteArray, body);
    QFETCH(QString, audio);
    QFETCH(bool, play);
    QFETCH(bool, kept);
    server_.route("/media.html", html(body));
    server_.route("/framed.html", html("<audio id=a src=/tone.wav></audio>"));
    BrowserWidget* player = addBrowser(QStringLiteral("/media.html"));
    BrowserWidget* silent = addBrowser(QStringLiteral("/ticker.html?beside"));
    QVERIFY(player != nullptr && silent != nullptr);
    QWebEnginePage* page = player->view()->page();
    QVERIFY(evalJs(page, QStringLiteral("window.mark = 'before'; true")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(evalJs(page, audio + QStringLiteral(".readyState")).toInt() >= 2,
                             kLoadTimeout);
    double place = 0;
    if (kept) {
        if (play) {
            QVERIFY(evalJs(page, audio + QStringLiteral(".play(); true")).toBool());
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            evalJs(page, audio + QStringLiteral(".currentTime")).toDouble() > 0.5, kRestTimeout);
        place = evalJs(page, audio + QStringLiteral(".pause(); ") + audio +
                                 QStringLiteral(".currentTime"))
                    .toDouble();
        QVERIFY(place > 0.5);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!page->recentlyAudible(), kRestTimeout);

    // The silent page goes to rest a second later than the player, so when
    // it is discarded the player is past its discard time too.
    player->hide();
    QTRY_VERIFY_WITH_TIMEOUT(page->lifecycleState() != Rest::Active, kRestTimeout);
    silent->hide();
    QTRY_COMPARE_WITH_TIMEOUT(silent->view()->page()->lifecycleState(), Rest::Discarded,
                              kRestTimeout);
    QCOMPARE(page->lifecycleState(), kept ? Rest::Frozen : Rest::Discarded);

    QSignalSpy loads(page, &QWebEnginePage::loadStarted);
    player->show();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), Rest::Active, kRestTimeout);
    if (!kept) {
        QVERIFY(loads.wait(kLoadTimeout)); // loaded anew at its address
        return;
    }
    QCOMPARE(evalJs(page, QStringLiteral("window.mark")).toString(), QStringLiteral("before"));
    QCOMPARE(evalJs(page, audio + QStringLiteral(".paused")).toBool(), true);
    QCOMPARE(evalJs(page, audio + QStringLiteral(".currentTime")).toDouble(), place);
    QCOMPARE(loads.count(), 0);
}

void PageRestTest::pageWithFormBeingFilledStaysAwake() {
    BrowserWidget* form = addBrowser(QStringLiteral("/form.html?form"));
    BrowserWidget* clock = addBrowser(QStringLiteral("/player.html?clock"));
    QVERIFY(form != nullptr && clock != nullptr);
    QVERIFY(
        evalJs(form->view()->page(), QStringLiteral("const f = document.getElementById('f');"
                                                    "f.value = '写了一半的留言'; f.blur(); true"))
            .toBool());
    QTRY_VERIFY_WITH_TIMEOUT(clock->view()->page()->recentlyAudible(), kRestTimeout);

    form->hide();
    clock->hide();
    QVERIFY(waitTicks("clock", 40)); // four seconds, past both delays
    QCOMPARE(form->view()->page()->lifecycleState(), Rest::Active);
    const int formTicks = ticks("form");
    QVERIFY(waitTicks("clock", 25)); // hidden pages' timers run once a second

    QVERIFY(ticks("form") > formTicks);
    QCOMPARE(evalJs(form->view()->page(), QStringLiteral("document.getElementById('f').value"))
                 .toString(),
             QStringLiteral("写了一半的留言"));
}

// A page that went to rest before the user picked anything to show in it
// (the Music page before the first service button) still loads what it is
// given, hidden or shown.
void PageRestTest::pageAtRestLoadsANewAddress() {
    BrowserWidget* browser = addBrowser(QStringLiteral("/ticker.html?first"));
    QVERIFY(browser != nullptr);
    QWebEnginePage* page = browser->view()->page();
    browser->hide();
    QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), Rest::Discarded, kRestTimeout);

    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    browser->navigate(QUrl(server_.url(QStringLiteral("/ticker.html?second"))));
    QVERIFY(finished.wait(kLoadTimeout));
    QVERIFY(finished.last().at(0).toBool());
    QCOMPARE(browser->address(), QUrl(server_.url(QStringLiteral("/ticker.html?second"))));
    browser->show();
    QTRY_VERIFY_WITH_TIMEOUT(ticks("second") > 3, kRestTimeout);
}

void PageRestTest::minimizedWindowHidesItsPages() {
    BrowserWidget* silent = addBrowser(QStringLiteral("/ticker.html?minimized"));
    BrowserWidget* player = addBrowser(QStringLiteral("/player.html?drawn"));
    QVERIFY(silent != nullptr && player != nullptr);
    QWebEnginePage* playing = player->view()->page();
    QTRY_VERIFY_WITH_TIMEOUT(playing->recentlyAudible(), kRestTimeout);
    // Counts the frames the page is given to draw.
    const QString frames = QStringLiteral("window.frames_");
    QVERIFY(evalJs(playing, QStringLiteral("window.frames_ = 0;"
                                           "(function f() { ++window.frames_;"
                                           " requestAnimationFrame(f); })(); true"))
                .toBool());
    QTRY_VERIFY_WITH_TIMEOUT(evalJs(playing, frames).toInt() > 10, kRestTimeout);

    window_->showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(!playing->isVisible(), kRestTimeout);
    QCOMPARE(evalJs(playing, QStringLiteral("document.visibilityState")).toString(),
             QStringLiteral("hidden"));
    QTRY_COMPARE_WITH_TIMEOUT(silent->view()->page()->lifecycleState(), Rest::Frozen, kRestTimeout);
    // Nothing is drawn for a minimized window, while the music plays on.
    const int drawn = evalJs(playing, frames).toInt();
    QVERIFY(waitTicks("drawn", 20));
    QVERIFY(evalJs(playing, frames).toInt() <= drawn + 1); // one may have been under way
    QCOMPARE(playing->lifecycleState(), Rest::Active);

    window_->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(playing->isVisible(), kRestTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(silent->view()->page()->lifecycleState(), Rest::Active, kRestTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(evalJs(playing, frames).toInt() > drawn + 10, kRestTimeout);
}

MELVARO_TEST_MAIN(PageRestTest)
#include "tst_page_rest.moc"
