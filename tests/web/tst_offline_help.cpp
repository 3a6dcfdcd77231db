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
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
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

private:
    void retry(const QString& how);
    BrowserWidget* help() {
        return qobject_cast<BrowserWidget*>(app_->rt().Control(kMainWindow, mw::HelpPage));
    }
    int helpRequests() const;
    QString shownTitle() { return help()->view()->title(); }
    // The page menu's reload is there only once a load has ended.
    bool loaded() { return !help()->view()->page()->isLoading(); }

    test::TestHttpServer server_;
    std::shared_ptr<std::atomic<bool>> online_ = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<test::AppFixture> app_;
};

void OfflineHelpTest::initTestCase() {
    QVERIFY(server_.isListening());
    server_.routeHandler("/boxhelp.html", [online = online_](const test::HttpRequest&) {
        return online->load() ? test::html("<h1>online</h1>", kOnlineTitle.toUtf8())
                              : HttpResponse::hangUp();
    });
}

void OfflineHelpTest::cleanup() {
    app_.reset();
    online_->store(false);
}

int OfflineHelpTest::helpRequests() const {
    int n = 0;
    for (const test::HttpRequest& r : server_.requests()) {
        n += r.target == "/boxhelp.html" ? 1 : 0;
    }
    return n;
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
    QTest::mouseClick(app_->find<QAbstractButton>(mw::HelpButton), Qt::LeftButton);
    const QUrl offline = BrowserEngine::offlineHelpUrl();
    QTRY_COMPARE_WITH_TIMEOUT(help()->view()->url(), offline, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(), QStringLiteral("Melvaro音乐 帮助"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(), kLoadTimeout);

    // Still not answering: asked again, and the offline copy comes back.
    const int asked = helpRequests();
    retry(how);
    QTRY_VERIFY_WITH_TIMEOUT(helpRequests() > asked, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(help()->view()->url(), offline, kLoadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(shownTitle(), QStringLiteral("Melvaro音乐 帮助"), kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(loaded(), kLoadTimeout);

    online_->store(true);
    retry(how);
    const QUrl primary(server_.url(QStringLiteral("/boxhelp.html")));
    QTRY_COMPARE_WITH_TIMEOUT(help()->view()->url(), primary, kLoadTimeout);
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

MELVARO_TEST_MAIN(OfflineHelpTest)
#include "tst_offline_help.moc"
