// The help page when the maker's site does not answer at start and answers
// later: the real program against a local server that first hangs up on
// every request, then serves the online help.
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "shell/MainForm.h"
#include "support/AppFixture.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

using namespace melvaro;
using namespace melvaro::shell;
using browser::BrowserEngine;
using browser::BrowserWidget;
using test::evalJs;
using test::HttpResponse;

namespace {

constexpr int kLoadTimeout = 20000;
const QString kOnlineTitle = QStringLiteral("在线帮助");

} // namespace

class OfflineHelpTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // 帮助, F5 on the page and the page menu's 重新加载 each try the site
    // again: the offline copy while it still does not answer, the online
    // page once it does.
    void helpGoesOnlineOnceTheSiteAnswers_data();
    void helpGoesOnlineOnceTheSiteAnswers();
    // 帮助 pressed the moment a try has failed, while the copy is on its way
    // back (the view still names the address that failed): it tries again.
    void retryWhileTheCopyComesBack();
    // A try that hangs, replaced by a newer one (帮助 pressed again): the
    // one given up does not bring the copy back over the newer one.
    void newerTryIsNotUndoneByTheOneItReplaced();

private:
    // The maker's help page: a hang-up until online_ is set.
    void routeHelp();
    void retry(const QString& how);
    BrowserWidget* help() {
        return qobject_cast<BrowserWidget*>(app_->rt().Control(kMainWindow, mw::HelpPage));
    }
    int helpRequests() const;
    // Runs action, then waits until the help page has loaded url since and
    // loads nothing else: the page settled there.
    bool settlesOn(const std::function<void()>& action, const QUrl& url);
    QString shownTitle() { return help()->view()->title(); }
    // The page menu's reload is there only once a load has ended.
    bool loaded() { return !help()->view()->page()->isLoading(); }

    test::TestHttpServer server_;
    std::shared_ptr<std::atomic<bool>> online_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<test::AppFixture> app_;
};

void OfflineHelpTest::initTestCase() {
    QVERIFY(server_.isListening());
    routeHelp();
}

void OfflineHelpTest::cleanup() {
    app_.reset();
    online_->store(false);
    routeHelp();
}

void OfflineHelpTest::routeHelp() {
    server_.routeHandler("/boxhelp.html", [online = online_](const test::HttpRequest&) {
        return online->load() ? test::html("<h1>online</h1>", kOnlineTitle.toUtf8())
                              : HttpResponse::hangUp();
    });
}

int OfflineHelpTest::helpRequests() const {
    int n = 0;
    for (const test::HttpRequest& r : server_.requests()) {
        n += r.target == "/boxhelp.html" ? 1 : 0;
    }
    return n;
}

bool OfflineHelpTest::settlesOn(const std::function<void()>& action, const QUrl& url) {
    auto last = std::make_shared<std::pair<QWebEngineLoadingInfo::LoadStatus, QUrl>>(
        QWebEngineLoadingInfo::LoadStartedStatus, QUrl());
    const QMetaObject::Connection watch =
        connect(help()->view()->page(), &QWebEnginePage::loadingChanged, this,
                [last](const QWebEngineLoadingInfo& info) {
                    *last = {info.status(), info.url()};
                });
    action();
    const bool settled = QTest::qWaitFor(
        [&] {
            return last->first == QWebEngineLoadingInfo::LoadSucceededStatus &&
                   last->second == url && loaded();
        },
        kLoadTimeout);
    disconnect(watch);
    return settled;
}

void OfflineHelpTest::retry(const QString& how) {
    if (how == QLatin1String("button")) {
        QTest::mouseClick(app_->find<QAbstractButton>(mw::HelpButton), Qt::LeftButton);
    } else if (how == QLatin1String("F5")) {
        QWidget* input = help()->view()->focusProxy();
        QVERIFY(input != nullptr);
        input->setFocus();
        QTRY_VERIFY(input->hasFocus());
        QTest::keyClick(input, Qt::Key_F5);
    } else {
        // The item of the page's own menu.
        QAction* reload = help()->view()->pageAction(QWebEnginePage::Reload);
        QVERIFY(reload->isEnabled());
        reload->trigger();
    }
}

void OfflineHelpTest::helpGoesOnlineOnceTheSiteAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("帮助") << QStringLiteral("button");
    QTest::newRow("F5") << QStringLiteral("F5");
    QTest::newRow("重新加载") << QStringLiteral("menu");
}

void OfflineHelpTest::helpGoesOnlineOnceTheSiteAnswers() {
    QFETCH(QString, how);
    Settings settings = test::offlineSettings();
    settings.makerHost = server_.hostPort();
    app_ = std::make_unique<test::AppFixture>(settings);
    QVERIFY(app_->waitUntilReady({mw::HelpPage}));
    const QUrl offline = BrowserEngine::offlineHelpUrl();
    // Loaded at start, hidden: the site hung up, the copy stands in.
    QTRY_VERIFY_WITH_TIMEOUT(helpRequests() >= 1 && help()->view()->url() == offline &&
                                 shownTitle() == QStringLiteral("Melvaro音乐 帮助") && loaded(),
                             kLoadTimeout);

    // Still not answering: 帮助, then the way of the row, each ask again,
    // and the offline copy comes back.
    int asked = helpRequests();
    QVERIFY(settlesOn(
        [this] { QTest::mouseClick(app_->find<QAbstractButton>(mw::HelpButton), Qt::LeftButton); },
        offline));
    QVERIFY(helpRequests() > asked);
    asked = helpRequests();
    QVERIFY(settlesOn([&] { retry(how); }, offline));
    QVERIFY(helpRequests() > asked);
    QCOMPARE(shownTitle(), QStringLiteral("Melvaro音乐 帮助"));

    online_->store(true);
    const QUrl primary(server_.url(QStringLiteral("/boxhelp.html")));
    QVERIFY(settlesOn([&] { retry(how); }, primary));
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(), kOnlineTitle, kLoadTimeout);
    QCOMPARE(help()->address(), primary);

    // Online, 帮助 only shows the page: nothing is loaded again. A request
    // the page makes afterwards marks the time a reload would have come by.
    const int shown = helpRequests();
    QTest::mouseClick(app_->find<QAbstractButton>(mw::HelpButton), Qt::LeftButton);
    QVERIFY(evalJs(help()->view()->page(), QStringLiteral("fetch('/after'); true")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(
        std::ranges::any_of(server_.requests(),
                            [](const test::HttpRequest& r) { return r.target == "/after"; }),
        kLoadTimeout);
    QCOMPARE(helpRequests(), shown);
    QCOMPARE(shownTitle(), kOnlineTitle);
}

void OfflineHelpTest::retryWhileTheCopyComesBack() {
    Settings settings = test::offlineSettings();
    settings.makerHost = server_.hostPort();
    app_ = std::make_unique<test::AppFixture>(settings);
    QVERIFY(app_->waitUntilReady({mw::HelpPage}));
    const QUrl offline = BrowserEngine::offlineHelpUrl();
    QTRY_VERIFY_WITH_TIMEOUT(helpRequests() >= 1 && help()->view()->url() == offline && loaded(),
                             kLoadTimeout);
    const QUrl primary(server_.url(QStringLiteral("/boxhelp.html")));
    const QMetaObject::Connection onFailure = connect(
        help()->view()->page(), &QWebEnginePage::loadingChanged, this,
        [this, primary](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.url() == primary) {
                online_->store(true);
                QTest::mouseClick(app_->find<QAbstractButton>(mw::HelpButton), Qt::LeftButton);
            }
        });
    const bool settled = settlesOn(
        [this] { QTest::mouseClick(app_->find<QAbstractButton>(mw::HelpButton), Qt::LeftButton); },
        primary);
    disconnect(onFailure);
    QVERIFY(settled);
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(), kOnlineTitle, kLoadTimeout);
}

void OfflineHelpTest::newerTryIsNotUndoneByTheOneItReplaced() {
    Settings settings = test::offlineSettings();
    settings.makerHost = server_.hostPort();
    app_ = std::make_unique<test::AppFixture>(settings);
    QVERIFY(app_->waitUntilReady({mw::HelpPage}));
    const QUrl offline = BrowserEngine::offlineHelpUrl();
    QTRY_VERIFY_WITH_TIMEOUT(helpRequests() >= 1 && help()->view()->url() == offline && loaded(),
                             kLoadTimeout);
    // The next request waits for good; the one after is answered.
    auto hang = std::make_shared<std::atomic<bool>>(true);
    server_.routeHandler("/boxhelp.html", [hang](const test::HttpRequest&) {
        return hang->exchange(false) ? HttpResponse::neverAnswer()
                                     : test::html("<h1>online</h1>", kOnlineTitle.toUtf8());
    });
    const auto press = [this] {
        QTest::mouseClick(app_->find<QAbstractButton>(mw::HelpButton), Qt::LeftButton);
    };
    const QUrl primary(server_.url(QStringLiteral("/boxhelp.html")));
    const int asked = helpRequests();
    const bool settled = settlesOn(
        [&] {
            press();
            // The first try is waiting at the server; the second replaces it.
            QVERIFY(QTest::qWaitFor([&] { return helpRequests() > asked; }, kLoadTimeout));
            help()->retryOnline();
        },
        primary);
    QVERIFY(settled);
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(), kOnlineTitle, kLoadTimeout);
}

MELVARO_TEST_MAIN(OfflineHelpTest)
#include "tst_offline_help.moc"
