// The content filter in the real program: a page on 127.0.0.1 loads a
// script, an image and a frame from localhost (another site) that a test
// list names; they never reach the server while the page's site blocks ads,
// and do once it is switched off from the page's context menu, a choice
// that outlives a restart. A main frame on the malware list shows our page.
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "browser/ContentFilter.h"
#include "browser/PageFilter.h"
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
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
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
    void malwareHostShowsOurPage();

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

void ContentFilterTest::malwareHostShowsOurPage() {
    // The service's own host is on the list too: its page still opens.
    start(QByteArray(), "! hosts\n||localhost^$all\n127.0.0.1\n");
    server_.clearRequests();
    QVERIFY(test::load(music(), QUrl(server_.url(QStringLiteral("/landing.html"))), kLoadTimeout));

    const QUrl bad(
        QStringLiteral("http://localhost:%1/landing.html?from=link").arg(server_.port()));
    server_.clearRequests();
    music()->navigate(bad);
    QWidget* page = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((page = music()->findChild<QWidget*>(QStringLiteral("blockedPage"))) !=
                                     nullptr &&
                                 page->isVisible(),
                             kLoadTimeout);
    const QString detail = page->findChild<QLabel*>(QStringLiteral("blockedDetail"))->text();
    QVERIFY2(detail.contains(QStringLiteral("“localhost”")), qPrintable(detail));
    QCOMPARE(server_.requestCount(), 0);
    saveScreenshot(QStringLiteral("content-filter-blocked-page.png"));

    // The way back leaves our page.
    auto* back = page->findChild<QAbstractButton*>(QStringLiteral("blockedBack"));
    QVERIFY(back != nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(music()->findChild<QWidget*>(QStringLiteral("blockedPage")) == nullptr,
                             kLoadTimeout);
}

MELVARO_TEST_MAIN(ContentFilterTest)
#include "tst_content_filter.moc"
