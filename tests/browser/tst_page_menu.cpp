// The music page in the real program, against pages of a server on
// 127.0.0.1: every request the engine makes for a page carries the
// program's Accept-Language, and the page's context menu (opened by a right
// click through the X server, as a user opens it) holds only items that do
// something; 查看页面源代码 shows the source in a window of its own.
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "browser/SourceWindow.h"
#include "shared/Translations.h"
#include "shell/MainForm.h"
#include "support/AppFixture.h"
#include "support/Processes.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

using namespace melvaro;
using test::HttpResponse;
using test::TestHttpServer;

namespace {

constexpr int kLoadTimeout = 20000;

QByteArray pngPicture() {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

HttpResponse fresh(HttpResponse response) {
    return response.header("Cache-Control", "no-store");
}

} // namespace

class PageMenuTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { app_.reset(); }
    void acceptLanguageOnEveryRequest();
    void menuHoldsWorkingItems_data();
    void menuHoldsWorkingItems();
    void sourceInItsOwnWindow();

private:
    browser::BrowserWidget* music() {
        return qobject_cast<browser::BrowserWidget*>(
            app_->rt().Control(shell::kMainWindow, shell::mw::MusicPage));
    }
    QWebEnginePage* page() { return music()->view()->page(); }
    QMenu* openMenuAt(const QString& elementId);

    TestHttpServer server_;
    std::unique_ptr<test::AppFixture> app_;
};

void PageMenuTest::initTestCase() {
    InstallChineseTranslations();
    QVERIFY(server_.isListening());
    server_.route("/player.html",
                  fresh(test::html("<a id=link href='/other.html' style='position:absolute;"
                                   "left:20px;top:20px;font-size:40px'>下一首</a>"
                                   "<img id=picture src='/cover.png' style='position:absolute;"
                                   "left:20px;top:120px;width:120px;height:120px'>"
                                   "<p id=blank style='position:absolute;left:300px;top:300px'>"
                                   "&nbsp;</p><script src='/player.js'></script>"
                                   "<!-- marker-of-the-source -->",
                                   "播放器")));
    server_.route("/cover.png", fresh(HttpResponse::ok(pngPicture(), "image/png")));
    server_.route("/player.js", fresh(HttpResponse::ok("fetch('/api/list?x=1').then(r => "
                                                       "r.text()).then(t => window.listed = t);",
                                                       "text/javascript")));
    server_.route("/api/list", fresh(HttpResponse::ok("列表")));
    server_.route("/other.html", fresh(test::html("<p>其他</p>")));
    app_ = std::make_unique<test::AppFixture>();
    QVERIFY(app_->waitUntilReady({shell::mw::MusicPage}));
    QTest::mouseClick(app_->find<QAbstractButton>(QStringLiteral("音乐按钮")), Qt::LeftButton);
    QTRY_VERIFY(music()->isVisible());
}

// The page, its script, picture and the script's own request: each as a
// Chinese browser asks, so a site answers in Chinese.
void PageMenuTest::acceptLanguageOnEveryRequest() {
    server_.clearRequests();
    QVERIFY(test::load(music(), QUrl(server_.url(QStringLiteral("/player.html"))), kLoadTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(test::evalJs(page(), QStringLiteral("window.listed")).toString(),
                              QStringLiteral("列表"), kLoadTimeout);
    QStringList seen;
    for (const test::HttpRequest& r : server_.requests()) {
        seen << QString::fromLatin1(r.path() + " " + r.header("Accept-Language"));
    }
    qInfo() << seen;
    for (const QByteArray path : {"/player.html", "/player.js", "/cover.png", "/api/list"}) {
        QVERIFY2(seen.contains(QString::fromLatin1(path) + QStringLiteral(" zh-CN,zh;q=0.9")),
                 qPrintable(seen.join(QStringLiteral("; "))));
    }
    for (const test::HttpRequest& r : server_.requests()) {
        QCOMPARE(r.header("Accept-Language"), QByteArray("zh-CN,zh;q=0.9"));
    }
}

// A right click on the element.
QMenu* PageMenuTest::openMenuAt(const QString& elementId) {
    QWebEngineView* view = music()->view();
    if (!QTest::qWaitFor([view] { return view->focusProxy() != nullptr; }, kLoadTimeout)) {
        return nullptr;
    }
    const QVariantList box =
        test::evalJs(page(), QStringLiteral("(() => { const r = document.getElementById('%1')"
                                            ".getBoundingClientRect(); return [r.left + r.width "
                                            "/ 2, r.top + r.height / 2]; })()")
                                 .arg(elementId))
            .toList();
    if (box.size() != 2) {
        return nullptr;
    }
    return test::openPageMenu(view->mapToGlobal(QPoint(box[0].toInt(), box[1].toInt())));
}

void PageMenuTest::menuHoldsWorkingItems_data() {
    QTest::addColumn<QString>("element");
    QTest::addColumn<bool>("sourceItem"); // 查看页面源代码 is offered
    QTest::newRow("page") << QStringLiteral("blank") << true;
    QTest::newRow("link") << QStringLiteral("link") << false;
    QTest::newRow("picture") << QStringLiteral("picture") << false;
}

// Every item is one that does something here; none is a download, which the
// program refuses, nor the engine's own source tab.
void PageMenuTest::menuHoldsWorkingItems() {
    QFETCH(QString, element);
    QFETCH(bool, sourceItem);
    if (page()->url().path() != QStringLiteral("/player.html")) {
        QVERIFY(
            test::load(music(), QUrl(server_.url(QStringLiteral("/player.html"))), kLoadTimeout));
    }
    QMenu* menu = openMenuAt(element);
    QVERIFY(menu != nullptr);
    const QList<QWebEnginePage::WebAction> working{
        QWebEnginePage::Back,
        QWebEnginePage::Forward,
        QWebEnginePage::Reload,
        QWebEnginePage::Stop,
        QWebEnginePage::Copy,
        QWebEnginePage::Cut,
        QWebEnginePage::Paste,
        QWebEnginePage::Undo,
        QWebEnginePage::Redo,
        QWebEnginePage::SelectAll,
        QWebEnginePage::PasteAndMatchStyle,
        QWebEnginePage::OpenLinkInThisWindow,
        QWebEnginePage::OpenLinkInNewWindow,
        QWebEnginePage::OpenLinkInNewTab,
        QWebEnginePage::OpenLinkInNewBackgroundTab,
        QWebEnginePage::CopyLinkToClipboard,
        QWebEnginePage::CopyImageToClipboard,
        QWebEnginePage::CopyImageUrlToClipboard,
    };
    QStringList texts;
    QStringList unknown;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) {
            continue;
        }
        texts << action->text();
        const bool engines = std::any_of(working.begin(), working.end(),
                                         [&](auto a) { return page()->action(a) == action; });
        const bool ours = action->objectName() == QStringLiteral("viewPageSource") ||
                          action->objectName() == QStringLiteral("adBlockingSwitch");
        if (!engines && !ours) {
            unknown << action->text();
        }
    }
    menu->close();
    qInfo() << element << texts;
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
    QVERIFY(!texts.contains(QStringLiteral("保存页面")));
    QCOMPARE(texts.contains(QStringLiteral("查看页面源代码")), sourceItem);
}

void PageMenuTest::sourceInItsOwnWindow() {
    const QUrl player(server_.url(QStringLiteral("/player.html")));
    if (page()->url() != player) {
        QVERIFY(test::load(music(), player, kLoadTimeout));
    }
    QMenu* menu = openMenuAt(QStringLiteral("blank"));
    QVERIFY(menu != nullptr);
    QAction* source = menu->findChild<QAction*>(QStringLiteral("viewPageSource"));
    QVERIFY(source != nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(source).center());

    browser::SourceWindow* window = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((window = app_->window()->findChild<browser::SourceWindow*>()) !=
                                     nullptr &&
                                 window->isVisible(),
                             kLoadTimeout);
    QVERIFY(window->isWindow());
    QCOMPARE(window->page(), player);
    QCOMPARE(window->windowTitle(), QStringLiteral("页面源代码 - ") + server_.hostPort());
    // The source as the server sent it, comments and all, not the page.
    QString shown;
    const auto readShown = [&] {
        QWebEnginePage* sourcePage = window->view()->page();
        sourcePage->toPlainText([&shown](const QString& text) { shown = text; });
        return shown.contains(QStringLiteral("<!-- marker-of-the-source -->"));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        readShown(),
        qPrintable(window->view()->page()->url().toString() + QStringLiteral(": ") + shown),
        kLoadTimeout);
    // The music page itself did not move.
    QCOMPARE(page()->url(), player);
    window->close();
    QTRY_VERIFY(app_->window()->findChild<browser::SourceWindow*>() == nullptr);
}

MELVARO_TEST_MAIN(PageMenuTest)
#include "tst_page_menu.moc"
