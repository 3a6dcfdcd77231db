// The content filter in the real program: a page on 127.0.0.1 loads a
// script, an image and a frame from localhost (another site) that a test
// list names; they never reach the server while the page's site blocks ads,
// and do once it is switched off from the page's context menu, a choice
// that outlives a restart. A main frame on the malware list shows our page.
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "browser/ContentFilter.h"
#include "browser/PageFilter.h"
#include "browser/PopupWindow.h"
#include "shell/MainForm.h"
#include "support/AppFixture.h"
#include "support/Processes.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

using namespace melvaro;
using namespace melvaro::browser;
using test::HttpResponse;
using test::TestHttpServer;

namespace {

constexpr int kLoadTimeout = 20000;

// Nothing comes from the cache: every load the filter lets through reaches
// the server, also after a restart on the same profile.
HttpResponse fresh(HttpResponse response) {
    return response.header("Cache-Control", "no-store");
}

} // namespace

class ContentFilterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void adsBlockedPerSite();
    void malwareHostShowsOurPage_data();
    void malwareHostShowsOurPage();
    void listedHostInAnyForm();
    void escapesAsSent();
    void popupToListedHost_data();
    void popupToListedHost();
    void longAddressesKeepWindowResponsive();
    void documentPopupRuleRefusesPagesAndPopups();

private:
    void start(const QByteArray& adsList, const QByteArray& malwareList);
    BrowserWidget* music() {
        return qobject_cast<BrowserWidget*>(
            app_->rt().Control(shell::kMainWindow, shell::mw::MusicPage));
    }
    QMenu* openContextMenu();
    QAction* blockingSwitch(QMenu* menu);
    QList<QByteArray> adPathsRequested() const;
    bool loadPlayer();
    void saveScreenshot(const QString& file);

    TestHttpServer server_;
    QTemporaryDir profile_;
    QTemporaryDir lists_;
    std::unique_ptr<test::AppFixture> app_;
};

void ContentFilterTest::initTestCase() {
    QVERIFY(server_.isListening());
    QVERIFY(profile_.isValid() && lists_.isValid());
    const QByteArray other = "http://localhost:" + QByteArray::number(server_.port());
    server_.route("/player.html",
                  fresh(test::html("<h1>播放器</h1><script src='" + other +
                                   "/ads/show.js'></script><img src='" + other +
                                   "/banner-ad.png'><iframe src='" + other +
                                   "/frames/ad-frame.html'></iframe><img src='/cover.png'>")));
    server_.route("/ads/show.js",
                  fresh(HttpResponse::ok("window.adShown = true;", "text/javascript")));
    server_.route("/banner-ad.png", fresh(HttpResponse::ok(QByteArray(), "image/png")));
    server_.route("/frames/ad-frame.html", fresh(test::html("<p>ad</p>")));
    server_.route("/cover.png", fresh(HttpResponse::ok(QByteArray(), "image/png")));
    server_.route("/landing.html", fresh(test::html("<p>landing</p>")));
    // Pictures from the listed host, written the ways that reach it all the
    // same; each tells the page when it is done, loaded or refused.
    QByteArray pictures;
    for (const char* host : {"localhost.", "LOCALHOST", "[::ffff:127.0.0.1]"}) {
        pictures += "<img onload='settled()' onerror='settled()' src='http://" + QByteArray(host) +
                    ':' + QByteArray::number(server_.port()) + "/listed/" +
                    QByteArray(host).toHex() + ".png'>";
    }
    // A fetch and a web socket as well, one to a host QUrl cannot read.
    const QByteArray port = QByteArray::number(server_.port());
    const QByteArray others = "<script>fetch('http://localhost..:" + port +
                              "/listed/fetch').then(settled, settled);"
                              "const ws = new WebSocket('ws://localhost.:" +
                              port + "/listed/socket'); ws.onerror = settled;</script>";
    server_.route("/hosts.html",
                  fresh(test::html("<script>window.done = 0; function settled() { ++done; }"
                                   "</script>" +
                                   pictures + others)));
    server_.routePrefix("/listed/", fresh(HttpResponse::ok(QByteArray(), "image/png")));
    // Addresses with an escape and a stray "%" in the same part.
    QByteArray escaped = "<script>window.done = 0; function settled() { ++done; }</script>";
    for (const char* name : {"a%2Fad.png%zz", "a%2Fok.png%zz"}) {
        escaped += "<img onload='settled()' onerror='settled()' src='" + other + "/pics/" +
                   QByteArray(name) + "'>";
    }
    server_.route("/escaped.html", fresh(test::html(escaped)));
    server_.routePrefix("/pics/", fresh(HttpResponse::ok(QByteArray(), "image/png")));
}

void ContentFilterTest::cleanupTestCase() {
    app_.reset();
}

// The program on the test's profile, filtering with the given lists.
void ContentFilterTest::start(const QByteArray& adsList, const QByteArray& malwareList) {
    app_.reset();
    app_ = std::make_unique<test::AppFixture>(test::offlineSettings(), profile_.path());
    QVERIFY(app_->waitUntilReady({shell::mw::MusicPage}));
    QTest::mouseClick(app_->find<QAbstractButton>(QStringLiteral("音乐按钮")), Qt::LeftButton);
    QTRY_VERIFY(music()->isVisible());
    const auto write = [this](const QString& name, const QByteArray& text) {
        QFile file(lists_.filePath(name));
        const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        return written ? file.fileName() : QString();
    };
    FilterLists lists;
    lists.ads << write(QStringLiteral("ads.txt"), adsList);
    lists.malware << write(QStringLiteral("malware.txt"), malwareList);
    QVERIFY(!lists.ads.first().isEmpty() && !lists.malware.first().isEmpty());
    ContentFilter* filter = app_->app->browserEngine().contentFilter();
    filter->load(lists);
    QTRY_VERIFY_WITH_TIMEOUT(filter->isReady(), kLoadTimeout);
}

bool ContentFilterTest::loadPlayer() {
    server_.clearRequests();
    if (!test::load(music(), QUrl(server_.url(QStringLiteral("/player.html"))), kLoadTimeout)) {
        return false;
    }
    // The page's own picture arrives after everything it names before it.
    return QTest::qWaitFor(
        [this] {
            for (const test::HttpRequest& r : server_.requests()) {
                if (r.path() == "/cover.png") {
                    return true;
                }
            }
            return false;
        },
        kLoadTimeout);
}

QList<QByteArray> ContentFilterTest::adPathsRequested() const {
    QList<QByteArray> paths;
    for (const test::HttpRequest& r : server_.requests()) {
        if (r.path() != "/player.html" && r.path() != "/cover.png" && r.path() != "/favicon.ico") {
            paths << r.path();
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A right click into the page, as a user opens its menu.
QMenu* ContentFilterTest::openContextMenu() {
    QWebEngineView* view = music()->view();
    if (!QTest::qWaitFor([view] { return view->focusProxy() != nullptr; }, kLoadTimeout)) {
        return nullptr;
    }
    return test::openPageMenu(view->mapToGlobal(QPoint(view->width() / 2, view->height() / 2)));
}

QAction* ContentFilterTest::blockingSwitch(QMenu* menu) {
    for (QAction* a : menu->actions()) {
        if (a->text() == PageFilter::switchText()) {
            return a;
        }
    }
    return nullptr;
}

void ContentFilterTest::saveScreenshot(const QString& file) {
    QWidget* window = app_->window();
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    window->screen()
        ->grabWindow(0, window->frameGeometry().x(), window->frameGeometry().y(),
                     window->frameGeometry().width(), window->frameGeometry().height())
        .save(dir + QLatin1Char('/') + file);
}

void ContentFilterTest::adsBlockedPerSite() {
    // Three kinds of rule: a host with type and party, a path anywhere, an
    // anchored address for frames only.
    const QByteArray ads = "[Adblock Plus 2.0]\n! test list\n||localhost^$script,third-party\n"
                           "/banner-ad.\n|http://localhost:*/frames/$subdocument\n"
                           "localhost##.ad\n";
    start(ads, QByteArray());
    const QList<QByteArray> all{"/ads/show.js", "/banner-ad.png", "/frames/ad-frame.html"};

    QVERIFY(loadPlayer());
    QCOMPARE(adPathsRequested(), QList<QByteArray>());
    QCOMPARE(test::evalJs(music()->view()->page(), QStringLiteral("window.adShown === true")),
             QVariant(false));

    // Switched off with the mouse: the page loads again, ads and all.
    QMenu* menu = openContextMenu();
    QVERIFY(menu != nullptr);
    QAction* blocking = blockingSwitch(menu);
    QVERIFY(blocking != nullptr);
    QVERIFY(blocking->isCheckable() && blocking->isChecked());
    saveScreenshot(QStringLiteral("content-filter-menu.png"));
    server_.clearRequests();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(blocking).center());
    QTRY_COMPARE_WITH_TIMEOUT(adPathsRequested(), all, kLoadTimeout);
    QVERIFY(!app_->app->browserEngine().contentFilter()->adsBlockedOn(QStringLiteral("127.0.0.1")));

    // Kept in the profile folder: after a restart the site is still off.
    start(ads, QByteArray());
    QVERIFY(loadPlayer());
    QTRY_COMPARE_WITH_TIMEOUT(adPathsRequested(), all, kLoadTimeout);
    menu = openContextMenu();
    QVERIFY(menu != nullptr);
    blocking = blockingSwitch(menu);
    QVERIFY(blocking != nullptr);
    QVERIFY(!blocking->isChecked());

    // And on again, blocked again.
    server_.clearRequests();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(blocking).center());
    QTRY_VERIFY_WITH_TIMEOUT(
        app_->app->browserEngine().contentFilter()->adsBlockedOn(QStringLiteral("127.0.0.1")),
        kLoadTimeout);
    QVERIFY(loadPlayer());
    QCOMPARE(adPathsRequested(), QList<QByteArray>());
}

void ContentFilterTest::malwareHostShowsOurPage_data() {
    QTest::addColumn<QString>("address"); // %1: the server's port
    QTest::addColumn<bool>("byPage");     // the page navigates, else the program
    QTest::addColumn<QString>("shown");   // in our page's text

    const QString listed = QStringLiteral("“localhost”");
    QTest::newRow("the host") << "http://localhost:%1/landing.html?from=link" << false << listed;
    QTest::newRow("trailing dot") << "http://localhost.:%1/landing.html" << false
                                  << QStringLiteral("“localhost.”");
    QTest::newRow("user and password")
        << "http://user:pw@localhost:%1/landing.html" << false << listed;
    QTest::newRow("password, by the page")
        << "http://:pw@localhost:%1/landing.html" << true << listed;
    QTest::newRow("two trailing dots, by the page")
        << "http://localhost..:%1/landing.html" << true << QStringLiteral("无法识别");
}

void ContentFilterTest::malwareHostShowsOurPage() {
    QFETCH(QString, address);
    QFETCH(bool, byPage);
    QFETCH(QString, shown);
    // The service's own host is on the list too: its page still opens.
    start(QByteArray(), "! hosts\n||localhost^$all\n127.0.0.1\n");
    server_.clearRequests();
    QVERIFY(test::load(music(), QUrl(server_.url(QStringLiteral("/landing.html"))), kLoadTimeout));

    const QString bad = address.arg(server_.port());
    server_.clearRequests();
    if (byPage) {
        test::evalJs(music()->view()->page(),
                     QStringLiteral("location.href = '%1'; true").arg(bad));
    } else {
        music()->navigate(QUrl(bad));
    }
    QWidget* page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((page = music()->findChild<QWidget*>(QStringLiteral("blockedPage"))) !=
                                     nullptr &&
                                 page->isVisible(),
                             kLoadTimeout);
    const QString detail = page->findChild<QLabel*>(QStringLiteral("blockedDetail"))->text();
    QVERIFY2(detail.contains(shown), qPrintable(detail));
    QCOMPARE(server_.requestCount(), 0);
    saveScreenshot(QStringLiteral("content-filter-blocked-page.png"));

    // The way back leaves our page. (After a navigation the page made
    // unasked, the engine's Back skips the page that made it.)
    if (byPage) {
        return;
    }
    auto* back = page->findChild<QAbstractButton*>(QStringLiteral("blockedBack"));
    QVERIFY(back != nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(music()->findChild<QWidget*>(QStringLiteral("blockedPage")) == nullptr,
                             kLoadTimeout);
}

// Pictures, a fetch and a web socket to a listed host written another way
// never reach it.
void ContentFilterTest::listedHostInAnyForm() {
    // The page's own host is the service's: its page opens.
    start(QByteArray(), "! hosts\n||localhost^$all\n127.0.0.1\n");
    server_.clearRequests();
    QVERIFY(test::load(music(), QUrl(server_.url(QStringLiteral("/hosts.html"))), kLoadTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(
        test::evalJs(music()->view()->page(), QStringLiteral("window.done")).toInt(), 5,
        kLoadTimeout);
    QCOMPARE(adPathsRequested(), QList<QByteArray>{"/hosts.html"});
}

// A rule with an escape meets the address as the page wrote it, also where
// a stray "%" made the engine's copy of it re-encode every "%".
void ContentFilterTest::escapesAsSent() {
    start("/a%2Fad.png\n", QByteArray());
    server_.clearRequests();
    QVERIFY(test::load(music(), QUrl(server_.url(QStringLiteral("/escaped.html"))), kLoadTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(
        test::evalJs(music()->view()->page(), QStringLiteral("window.done")).toInt(), 2,
        kLoadTimeout);
    QList<QByteArray> pictures;
    for (const test::HttpRequest& r : server_.requests()) {
        if (r.path().startsWith("/pics/")) {
            pictures << r.path();
        }
    }
    QCOMPARE(pictures, QList<QByteArray>{"/pics/a%2Fok.png%zz"});
}

void ContentFilterTest::popupToListedHost_data() {
    QTest::addColumn<QString>("address"); // %1: the server's port
    QTest::addColumn<QString>("shown");
    QTest::newRow("trailing dot") << "http://localhost.:%1/landing.html"
                                  << QStringLiteral("“localhost.”");
    QTest::newRow("user and password")
        << "http://user:pw@localhost:%1/landing.html" << QStringLiteral("“localhost”");
}

// A window the page opens on a click, to a listed host written another
// way, shows our page too.
void ContentFilterTest::popupToListedHost() {
    QFETCH(QString, address);
    QFETCH(QString, shown);
    const QByteArray open = "window.open('" + address.arg(server_.port()).toUtf8() +
                            "', 'login', 'width=420,height=360')";
    server_.route("/opener.html",
                  fresh(test::html("<script>window.presses = 0; addEventListener('mousedown', "
                                   "() => ++window.presses, true);</script><button onclick=\"" +
                                   open +
                                   "\" style=\"position:absolute;left:0;top:0;width:300px;"
                                   "height:60px\">登录</button>")));
    start(QByteArray(), "! hosts\n||localhost^$all\n127.0.0.1\n");
    QVERIFY(test::load(music(), QUrl(server_.url(QStringLiteral("/opener.html"))), kLoadTimeout));
    server_.clearRequests();
    QVERIFY(test::clickPage(music(), QPoint(100, 30)));
    PopupWindow* popup = nullptr;
    QWidget* page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* p = qobject_cast<PopupWindow*>(w); p != nullptr && p->isVisible()) {
                    popup = p;
                }
            }
            page = popup != nullptr ? popup->findChild<QWidget*>(QStringLiteral("blockedPage"))
                                    : nullptr;
            return page != nullptr && page->isVisible();
        }(),
        kLoadTimeout);
    const QString detail = page->findChild<QLabel*>(QStringLiteral("blockedDetail"))->text();
    QVERIFY2(detail.contains(shown), qPrintable(detail));
    QCOMPARE(server_.requestCount(), 0);
    popup->close();
}

// A page loads pictures whose addresses repeat one word thousands of times
// (27 KB each), against a list with many rules on that word. The window
// goes on answering meanwhile: a timer on it is never late by 50 ms. The
// last picture, which a rule names at the address's end, is still refused.
void ContentFilterTest::longAddressesKeepWindowResponsive() {
    // Rules whose only whole token is that word, as lists have many.
    QByteArray ads = "! many rules on one word\n";
    for (int i = 0; i < 300; ++i) {
        ads += "/tracking/w" + QByteArray::number(i) + "\n";
    }
    ads += "/tracking/k5.png\n";
    start(ads, QByteArray());
    const QByteArray other = "http://localhost:" + QByteArray::number(server_.port());
    const QByteArray path = "/img/" + QByteArray("tracking/").repeated(3000);
    QByteArray body = "<h1>长地址</h1>";
    for (int i = 1; i <= 5; ++i) {
        body += "<img src='" + other + path + 'k' + QByteArray::number(i) + ".png'>";
    }
    body += "<img src='/cover.png'>";
    server_.route("/long.html", fresh(test::html(body)));
    server_.routePrefix("/img/", fresh(HttpResponse::ok(QByteArray(), "image/png")));
    server_.clearRequests();

    // The largest gap between two ticks of a 5 ms timer, from the
    // navigation on until the pictures were decided.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worstGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(5);
    connect(&ticker, &QTimer::timeout, this, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - last);
        last = now;
    });
    const auto arrived = [this](const QByteArray& tail) {
        for (const test::HttpRequest& r : server_.requests()) {
            if (r.path().endsWith(tail)) {
                return true;
            }
        }
        return false;
    };
    clock.start();
    ticker.start();
    music()->navigate(QUrl(server_.url(QStringLiteral("/long.html"))));
    QTRY_VERIFY_WITH_TIMEOUT(arrived("/k1.png") && arrived("/k2.png") && arrived("/k3.png") &&
                                 arrived("/k4.png") && arrived("/cover.png"),
                             kLoadTimeout);
    ticker.stop();
    QVERIFY2(worstGap < 50,
             qPrintable(QStringLiteral("the window was still for %1 ms").arg(worstGap)));
    QVERIFY(!arrived("/k5.png"));
}

// A "$document,popup" rule of the ads list, as the lists name scam sites:
// the site's page is refused in the main window, and a popup a click opens
// to it shows our page instead of the site.
void ContentFilterTest::documentPopupRuleRefusesPagesAndPopups() {
    start("||localhost^$document,popup\n", QByteArray());
    const QString landing =
        QStringLiteral("http://localhost:%1/landing.html?from=popup").arg(server_.port());
    server_.route(
        "/opener.html",
        fresh(test::html("<script>window.presses = 0; addEventListener('mousedown', "
                         "() => ++window.presses, true);</script><button onclick=\"window.open('" +
                         landing.toUtf8() +
                         "', 'win', 'width=420,height=360')\" "
                         "style=\"position:absolute;left:0;top:0;width:300px;"
                         "height:60px\">打开</button>")));
    QVERIFY(test::load(music(), QUrl(server_.url(QStringLiteral("/opener.html"))), kLoadTimeout));
    server_.clearRequests();
    QVERIFY(test::clickPage(music(), QPoint(100, 30)));

    PopupWindow* popup = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&popup] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* p = qobject_cast<PopupWindow*>(w); p != nullptr && p->isVisible()) {
                    popup = p;
                }
            }
            return popup != nullptr;
        }(),
        kLoadTimeout);
    QWidget* page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((page = popup->findChild<QWidget*>(QStringLiteral("blockedPage"))) !=
                                     nullptr &&
                                 page->isVisible(),
                             kLoadTimeout);
    const QString detail = page->findChild<QLabel*>(QStringLiteral("blockedDetail"))->text();
    QVERIFY2(detail.contains(QStringLiteral("“localhost”")), qPrintable(detail));
    QCOMPARE(adPathsRequested(), QList<QByteArray>());
    popup->close();

    // The same address in the main window: refused as well.
    music()->navigate(QUrl(landing));
    QTRY_VERIFY_WITH_TIMEOUT((page = music()->findChild<QWidget*>(QStringLiteral("blockedPage"))) !=
                                     nullptr &&
                                 page->isVisible(),
                             kLoadTimeout);
    QCOMPARE(adPathsRequested(), QList<QByteArray>());
}

MELVARO_TEST_MAIN(ContentFilterTest)
#include "tst_content_filter.moc"
