// The web content against the real program: its browser views, handlers and
// a local HTTP server standing in for the music services.
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "browser/PopupWindow.h"
#include "browser/ProcessSetup.h"
#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinEdit.h"
#include "runtime/skin/SkinStyle.h"
#include "shell/MainForm.h"
#include "shell/Pages.h"
#include "support/AppFixture.h"
#include "support/ModalDriver.h"
#include "support/TestHttpServer.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <memory>
#include <sys/stat.h>

using namespace melvaro;
using namespace melvaro::shell;
using namespace melvaro::browser;
using namespace melvaro::app;
using test::clickPage;
using test::evalJs;
using test::html;
using test::HttpResponse;
using test::load;
using test::TestHttpServer;
using test::toneWav;

namespace {

// Drives the running program by clicks, key events and dispatched events, then judges it by what
// comes out: requests at the local server, URLs handed to the desktop, property writes and the
// state of the pages. The service hosts point at the server and the maker's host at a dead port,
// so both success and failure happen locally. The slots share one program instance and therefore
// first bring up the page they need; requests and desktop URLs are cleared before each data row.
// Loading is asynchronous, so results are polled up to a limit.
constexpr int kLoadTimeout = 15000;
// Everything in the request target up to the search word. Tests append the encoded word and
// compare the whole target, so a change in parameter order fails too.
const QByteArray kSearchPrefix =
    "/m?f=ms&rf=top-oldsong&tn=baidump3lyric&ct=150994944&lf=&rn=10&word=";

} // namespace

// Stands in for the desktop's browser and other scheme handlers.
class DesktopHandler : public QObject {
    Q_OBJECT
public:
    // Collects what the program passed to the desktop since init() last cleared it.
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this slot by the name "open" given in initTestCase(), so a rename has
    // to be made in both places.
    void open(const QUrl& url) { urls << url; }
};

// The program is started once in initTestCase() and restarted only by profileSurvivesRestart().
// State such as the shown page or the search text carries over from slot to slot, which is why
// tests set up what they depend on.
class WebBrowserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void catalogue_data();
    void catalogue();
    void search_data();
    void search();
    void enterRunsOneSearch_data();
    void enterRunsOneSearch();
    void otherKeysType();
    void hiddenPageKeepsPlaying();
    void links_data();
    void links();
    void aboutBox();
    void navigationRules_data();
    void navigationRules();
    void permissionsDenied_data();
    void permissionsDenied();
    void helpFallsBackOffline();
    void errorPageIsChinese();
    // Restarts the program, so it runs last.
    void profileSurvivesRestart();

private:
    Runtime& rt() { return app_->rt(); }
    // Gives null when the control is not a BrowserWidget.
    BrowserWidget* browser(const QString& control) {
        return qobject_cast<BrowserWidget*>(rt().Control(kMainWindow, control));
    }
    // Looks the child up by object name and type. It gives null when there is none, which links()
    // uses to tell buttons from tray menu items.
    template <typename T = QWidget> T* widget(const QString& name) {
        return rt().Window(kMainWindow)->findChild<T*>(name);
    }
    // The name must belong to a button in the main window; the result of the lookup is used
    // directly.
    void click(const QString& button) {
        QTest::mouseClick(widget<QAbstractButton>(button), Qt::LeftButton);
    }
    void startApp();
    // The request targets the server saw, without the browser's favicon fetches.
    QList<QByteArray> targets() const;
    void saveScreenshot(const QString& file);

    TestHttpServer server_;
    // Belongs to the test and not to the fixture, so the browser profile inside it outlasts a
    // restart of the program.
    QTemporaryDir home_;
    Settings settings_;
    // Held by pointer so that the program can be ended and started again within one test run.
    std::unique_ptr<test::AppFixture> app_;
    DesktopHandler desktop_;
};

// Settings, the default route and the URL handlers are all in place before startApp(), because the
// program may load pages as soon as it starts.
void WebBrowserTest::initTestCase() {
    QVERIFY(server_.isListening());
    QVERIFY(home_.isValid());
    settings_ = Settings::builtIn();
    // A default answer for any path, so tests need their own route only where the page's content
    // matters.
    server_.routePrefix("/", html("<p>service</p>"));
    // The loop runs over pointers to the members, so the assignment changes settings_ itself and
    // sends all these services to the one local server.
    for (QString* host : {&settings_.kugouHost, &settings_.qqMusicHost, &settings_.qqPlayerHost,
                          &settings_.ttDongtingHost, &settings_.baiduFmHost, &settings_.duomiHost,
                          &settings_.kuwoHost, &settings_.yinyuetaiHost, &settings_.doubanFmHost,
                          &settings_.yitingHost, &settings_.lyricsHost, &settings_.groupJoinHost,
                          &settings_.updateHost}) {
        *host = server_.hostPort();
    }
    // Nothing listens on port 1: the maker's site is unreachable.
    settings_.makerHost = QStringLiteral("127.0.0.1:1");
    settings_.groupKey =
        QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    settings_.groupNumber = QStringLiteral("300145278");
    settings_.contactEmail = QStringLiteral("contact@maker.test");
    // With a handler set, QDesktopServices calls desktop_ and starts no outside program. The http
    // scheme serves links(); file, smb and melvarotest are there to catch a page's link that leaks
    // out to the desktop.
    for (const char* scheme : {"http", "https", "file", "smb", "melvarotest"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &desktop_, "open");
    }
    startApp();
}

void WebBrowserTest::cleanupTestCase() {
    // The same list as in initTestCase(). The handlers are removed because they refer to desktop_,
    // which goes away with this object.
    for (const char* scheme : {"http", "https", "file", "smb", "melvarotest"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    // Ends the program while the server and the profile directory still exist.
    app_.reset();
}

// Qt Test runs this before each data row, not just each slot, so counts such as the 1 and 2 in
// catalogue() start from zero.
void WebBrowserTest::init() {
    server_.clearRequests();
    desktop_.urls.clear();
}

// Also used for the restart, with the same settings and profile directory. Returning only once the
// three browser pages are ready keeps their start-up loads out of the tests that follow.
void WebBrowserTest::startApp() {
    app_ = std::make_unique<test::AppFixture>(settings_, home_.filePath(QStringLiteral("browser")));
    QVERIFY(app_->waitUntilReady({mw::MusicPage, mw::LyricsPage, mw::HelpPage}));
}

QList<QByteArray> WebBrowserTest::targets() const {
    QList<QByteArray> result;
    for (const test::HttpRequest& r : server_.requests()) {
        // The browser asks for the icon on its own, at a moment no test controls, which would
        // upset the exact request counts.
        if (r.path() != "/favicon.ico") {
            result << r.target;
        }
    }
    return result;
}

// Takes the window's picture from the screen, into MELVARO_SCREENSHOT_DIR or else the temporary
// directory. The pictures are for people to look at; no test compares them.
void WebBrowserTest::saveScreenshot(const QString& file) {
    QWidget* w = rt().Window(kMainWindow);
    const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    w->screen()->grabWindow(w->winId()).save(dir + QLatin1Char('/') + file);
}

void WebBrowserTest::catalogue_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("path");      // what the program appends to the host
    QTest::addColumn<QByteArray>("target"); // what the server receives
    QTest::newRow("酷狗") << "启用酷狗音乐网页版"
                          << "/hao123.html" << QByteArray("/hao123.html");
    QTest::newRow("QQ1") << "QQ音乐网页版"
                         << "/musicbox/player/music_player_webqq.html"
                         << QByteArray("/musicbox/player/music_player_webqq.html");
    QTest::newRow("QQ2") << "QQ音乐网页版2"
                         << "/player/" << QByteArray("/player/");
    QTest::newRow("天天动听") << "天天动听"
                              << "" << QByteArray("/");
    QTest::newRow("百度随心听") << "百度随心听"
                                << "" << QByteArray("/");
    QTest::newRow("多米") << "多米音乐"
                          << "/webradio/duba/" << QByteArray("/webradio/duba/");
    QTest::newRow("酷我") << "酷我音乐"
                          << "/webmusic/webmusic2011/hao123/index.jsp?f=jsth"
                          << QByteArray("/webmusic/webmusic2011/hao123/index.jsp?f=jsth");
    QTest::newRow("音悦台") << "音悦台MV"
                            << "/baidu/hao123" << QByteArray("/baidu/hao123");
    QTest::newRow("豆瓣FM") << "豆瓣FM"
                            << "/partner/playerhao123" << QByteArray("/partner/playerhao123");
    QTest::newRow("一听") << "一听音乐"
                          << "/api/hao123/" << QByteArray("/api/hao123/");
}

void WebBrowserTest::catalogue() {
    QFETCH(QString, button);
    QFETCH(QString, path);
    QFETCH(QByteArray, target);
    // In the recorded signal, argument 1 is the control, 2 the property and 3 the written value.
    QSignalSpy writes(&rt(), &Runtime::propertyWritten);
    // The same button twice loads twice, also when the address is already shown.
    for (int n = 1; n <= 2; ++n) {
        // Going home first means the second round must also switch the page back, not just reload
        // it.
        click(QStringLiteral("首页按钮"));
        click(button);
        QTRY_COMPARE_WITH_TIMEOUT(targets().size(), n, kLoadTimeout);
        QCOMPARE(targets().last(), target);
        QVERIFY(browser(mw::MusicPage)->isVisible());
        QVERIFY(!widget(mw::HomePage)->isVisible());
    }
    QStringList addresses;
    for (const QList<QVariant>& w : writes) {
        // Switching pages can write other properties, so only the music page's address counts
        // here.
        if (w.at(1).toString() == mw::MusicPage && w.at(2).toInt() == prop::Browser::Address) {
            addresses << w.at(3).toString();
        }
    }
    const QString address = QStringLiteral("http://") + server_.hostPort() + path;
    // Two equal entries are expected: the second click must write the address again although its
    // value hasn't changed.
    QCOMPARE(addresses, QStringList({address, address}));
}

void WebBrowserTest::search_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QByteArray>("word");
    // An empty box still searches; the target then ends right after "word=".
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("initial text") << "请输入想要搜索的歌名"
                                  << QByteArray("%C7%EB%CA%E4%C8%EB%CF%EB%D2%AA%CB%D1%CB%F7"
                                                "%B5%C4%B8%E8%C3%FB");
    QTest::newRow("Chinese") << "稻香" << QByteArray("%B5%BE%CF%E3");
    QTest::newRow("space") << "Hey Jude" << QByteArray("Hey%20Jude");
    QTest::newRow("ampersand") << "Simon & Garfunkel" << QByteArray("Simon%20%26%20Garfunkel");
    QTest::newRow("hash") << "No. #1" << QByteArray("No.%20%231");
    // A literal plus has to be escaped, since many servers read a bare + in a query as a space.
    QTest::newRow("plus") << "1+1" << QByteArray("1%2B1");
    // The box's text is taken literally, not as already encoded: the % of 100%25 becomes %25
    // itself, which gives 100%2525.
    QTest::newRow("percent") << "100%25" << QByteArray("100%2525");
}

void WebBrowserTest::search() {
    QFETCH(QString, content);
    QFETCH(QByteArray, word);
    click(QStringLiteral("首页按钮"));
    rt().SetProperty(kMainWindow, mw::SearchBox, prop::Edit::Content, content);
    click(mw::SearchButton);
    // Comparing the whole list, not just its last entry, also fails when an additional request has
    // come in.
    QTRY_COMPARE_WITH_TIMEOUT(targets(), QList<QByteArray>{kSearchPrefix + word}, kLoadTimeout);
    QVERIFY(browser(mw::LyricsPage)->isVisible());
    // The search encodes a copy of the text; what the user sees in the box stays as typed.
    QCOMPARE(rt().GetProperty(kMainWindow, mw::SearchBox, prop::Edit::Content).toString(), content);
}

void WebBrowserTest::enterRunsOneSearch_data() {
    QTest::addColumn<int>("repeats");
    QTest::newRow("one stroke") << 0;
    QTest::newRow("held with repeats") << 3;
}

void WebBrowserTest::enterRunsOneSearch() {
    QFETCH(int, repeats);
    rt().SetProperty(kMainWindow, mw::SearchBox, prop::Edit::Content, QStringLiteral("enter"));
    QWidget* edit = widget<skin::SkinEdit>(mw::SearchBox)->editor();
    QVERIFY(edit != nullptr);
    // The key events go to the inner editor, which is the widget that would have the keyboard
    // focus, and not to the SkinEdit around it.
    edit->setFocus();
    QSignalSpy writes(&rt(), &Runtime::propertyWritten);
    // Builds the events by hand because the auto-repeat flag has to be set. The row with 3 repeats
    // sends five events: one press, three repeated presses and one release.
    const auto send = [edit](QEvent::Type type, bool repeat) {
        QKeyEvent e(type, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
        QApplication::sendEvent(edit, &e);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < repeats; ++i) {
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    // Address writes are counted as well as requests, because a second load could replace the
    // first before the server sees it.
    int addressWrites = 0;
    for (const QList<QVariant>& w : writes) {
        addressWrites +=
            int(w.at(1).toString() == mw::LyricsPage && w.at(2).toInt() == prop::Browser::Address);
    }
    QCOMPARE(addressWrites, 1);
    QTRY_COMPARE_WITH_TIMEOUT(targets(), QList<QByteArray>{kSearchPrefix + "enter"}, kLoadTimeout);
    QVERIFY(browser(mw::LyricsPage)->isVisible());
}

void WebBrowserTest::otherKeysType() {
    click(QStringLiteral("首页按钮"));
    // Empties the box, which may still hold an earlier test's text. The spy is created afterwards
    // so that this write isn't recorded.
    rt().SetProperty(kMainWindow, mw::SearchBox, prop::Edit::Content, QString());
    QWidget* edit = widget<skin::SkinEdit>(mw::SearchBox)->editor();
    QSignalSpy writes(&rt(), &Runtime::propertyWritten);
    QTest::keyClicks(edit, QStringLiteral("ab c"));
    QCOMPARE(rt().GetProperty(kMainWindow, mw::SearchBox, prop::Edit::Content).toString(),
             QStringLiteral("ab c"));
    // Typing, the space included, must not start a search or write any other property; the home
    // page checked below stays in view for the same reason.
    QVERIFY(writes.isEmpty());
    QVERIFY(widget(mw::HomePage)->isVisible());
}

void WebBrowserTest::hiddenPageKeepsPlaying() {
    server_.route("/tone.wav", HttpResponse::ok(toneWav(60), "audio/wav"));
    server_.route("/player.html",
                  html("<h1>本地播放器</h1><audio id=a src=/tone.wav autoplay controls></audio>"));
    BrowserWidget* music = browser(mw::MusicPage);
    // Kept to show later that the same page object survives hiding, not a new one with the same
    // address.
    QWebEnginePage* page = music->view()->page();
    click(QStringLiteral("音乐按钮"));
    QVERIFY(load(music, QUrl(server_.url(QStringLiteral("/player.html")))));
    const auto currentTime = [page] {
        return evalJs(page, QStringLiteral("document.getElementById('a').currentTime")).toDouble();
    };
    // Playback has to be under way before the page is hidden, or the later comparison would prove
    // nothing.
    QTRY_VERIFY_WITH_TIMEOUT(currentTime() > 0.2, kLoadTimeout);
    saveScreenshot(QStringLiteral("web-music-player.png"));

    click(QStringLiteral("首页按钮"));
    QVERIFY(!music->isVisible());
    const double hiddenAt = currentTime();
    // Time is read from the audio element itself, in seconds. If hiding paused it at 3.0, say, it
    // would never pass 4.5 and the wait would run out.
    QTRY_VERIFY_WITH_TIMEOUT(currentTime() > hiddenAt + 1.5, 10000);
    // A hidden page can be frozen or discarded by the engine, which would stop the sound; Active
    // rules out both.
    QCOMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Active);

    click(QStringLiteral("音乐按钮"));
    QVERIFY(music->isVisible());
    QCOMPARE(music->view()->page(), page);
    QCOMPARE(music->address(), QUrl(server_.url(QStringLiteral("/player.html"))));
    QCOMPARE(evalJs(page, QStringLiteral("document.getElementById('a').paused")).toBool(), false);
    QCOMPARE(targets().count("/player.html"), 1); // not reloaded
}

// Addresses are compared in encoded form, character by character, so the site button without a
// final slash and the tray item with one are different expectations.
void WebBrowserTest::links_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("address");
    const QByteArray maker = "http://127.0.0.1:1";
    QTest::newRow("官方网站") << "访问官方网站" << maker;
    QTest::newRow("Q群") << "加入官方Q群"
                         << "http://" + server_.hostPort().toLatin1() +
                                "/wpa/qunwpa?idkey="
                                "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    QTest::newRow("论坛") << "产品论坛" << maker + "/forum.php?mod=forumdisplay&fid=2";
    QTest::newRow("高级版") << "升级高级版" << maker + "/service.php";
    QTest::newRow("产品中心") << "产品中心" << maker + "/chanpin.php";
    QTest::newRow("网页版") << "网页版" << maker + "/melvaro.php";
    QTest::newRow("使用协议") << "使用协议" << maker + "/agreement.php";
    QTest::newRow("tray item") << "访问Melvaro音乐官网" << maker + "/";
}

void WebBrowserTest::links() {
    QFETCH(QString, control);
    QFETCH(QByteArray, address);
    click(QStringLiteral("设置按钮"));
    // Created after the click on the settings button, so that the page switch isn't among the
    // recorded writes.
    QSignalSpy writes(&rt(), &Runtime::propertyWritten);
    // The tray item has no button in the window, so the lookup gives null and the event is
    // dispatched by name.
    if (auto* button = widget<QAbstractButton>(control)) {
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        rt().Dispatch(kMainWindow, control, event::Click); // the tray menu's item
    }
    // Exactly one URL must reach the desktop, and it is checked without waiting, so the handler
    // has to open it before the click returns.
    QCOMPARE(desktop_.urls.size(), 1);
    QCOMPARE(desktop_.urls.first().toEncoded(), address);
    // An outside link must leave the program's own pages alone: no property is written and the
    // settings page stays in view.
    QVERIFY(writes.isEmpty());
    QVERIFY(widget(mw::SettingsPage)->isVisible());
}

void WebBrowserTest::aboutBox() {
    QWidget* window = rt().Window(kMainWindow);
    // The box must also appear when its parent window is hidden, as it is when the user picks the
    // item from the tray menu.
    window->hide(); // in the tray
    // The driver has to exist before the dispatch, since a modal box holds up the caller until
    // someone answers it.
    test::ModalDriver driver(QStringLiteral("确定"));
    rt().Dispatch(kMainWindow, QStringLiteral("关于Melvaro音乐"), event::Click);
    window->show();
    QVERIFY(driver.answered());
    QCOMPARE(driver.box().className, QStringLiteral("melvaro::skin::SkinMessageBox"));
    QCOMPARE(driver.box().text, QStringLiteral("Melvaro音乐&Melvaro Music3 版本：3.2.5.0\r\n"
                                               "\r\n"
                                               "Melvaro俱乐部官网：http://127.0.0.1:1/\r\n"
                                               "Melvaro音乐用户QQ群：300145278\r\n"
                                               "Melvaro音乐邮箱：contact@maker.test\r\n"
                                               "感谢各位用户的支持与喜爱"));
    QCOMPARE(driver.box().title, QStringLiteral("关于Melvaro音乐&Melvaro Music3"));
    QCOMPARE(driver.box().buttons, QStringList{QStringLiteral("确定")});
    QVERIFY(!driver.box().icon.isNull());
    // Compared as images because QPixmap has no comparison of its pixels.
    QCOMPARE(driver.box().icon, skin::pixmapFrom(res::FirstIcon()).toImage());
}

void WebBrowserTest::navigationRules_data() {
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("lands"); // the page shown afterwards; empty: the link is refused
    QTest::addColumn<bool>("popup");    // lands in a window of its own
    // Uses the test server's port under the name localhost, so the link leads to another host and
    // still gets an answer.
    const QString other = QStringLiteral("http://localhost:%1/other.html").arg(server_.port());
    QTest::newRow("file") << "file:///etc/hostname"
                          << ""
                          << "" << false;
    QTest::newRow("smb") << "smb://server/share"
                         << ""
                         << "" << false;
    QTest::newRow("custom scheme") << "melvarotest:open"
                                   << ""
                                   << "" << false;
    QTest::newRow("javascript to smb") << "javascript:location.href='smb://server/share'"
                                       << ""
                                       << "" << false;
    QTest::newRow("http, another host") << other << "" << other << false;
    // The link is relative, while the expected address is the full URL it resolves to.
    QTest::newRow("target=_blank") << "/popup.html"
                                   << "_blank" << server_.url("/popup.html") << true;
    // The void keeps the value returned by window.open from being taken as new content for the
    // page that holds the link.
    QTest::newRow("window.open") << "javascript:void(window.open('/opened.html'))"
                                 << "" << server_.url("/opened.html") << true;
    QTest::newRow("popup to file") << "file:///etc/hostname"
                                   << "_blank"
                                   << "" << false;
    QTest::newRow("popup to smb") << "javascript:void(window.open('smb://server/share'))"
                                  << ""
                                  << "" << false;
    // Our help page is the program's to show, never a page's.
    const QString help = BrowserEngine::offlineHelpUrl().toString();
    QTest::newRow("help page") << help << ""
                               << "" << false;
    QTest::newRow("script to help page") << "javascript:location.href='" + help + "'"
                                         << ""
                                         << "" << false;
    QTest::newRow("popup to help page") << "javascript:void(window.open('" + help + "'))"
                                        << ""
                                        << "" << false;
    QTest::newRow("help page in a new window") << help << "_blank"
                                               << "" << false;
    // The link itself is plain http and is let through; only the server's answer points at the
    // help page. The rule must therefore hold for redirects too, not just for the clicked address.
    QTest::newRow("redirect to help page") << "/to-help.html"
                                           << ""
                                           << "" << false;
}

void WebBrowserTest::navigationRules() {
    QFETCH(QString, href);
    QFETCH(QString, target);
    QFETCH(QString, lands);
    QFETCH(bool, popup);
    // Fixed positions let the test click by coordinates: the link covers y 0 to 40 and is hit at
    // 20, the sentinel covers 100 to 140 and is hit at 120.
    const QByteArray style = "position:absolute;left:0;width:300px;height:40px;display:block";
    // The href is escaped for HTML so that its quotes and ampersands can't end the attribute
    // early. The listener runs in the capture phase and so counts a press before the link handles
    // it.
    server_.route("/links.html",
                  html("<a id=l href=\"" + href.toHtmlEscaped().toUtf8() + "\" target=\"" +
                       target.toUtf8() + "\" style=\"top:0;" + style + "\">link</a>" +
                       "<a id=s href=/sentinel.html style=\"top:100px;" + style +
                       "\">sentinel</a><script>window.presses = 0;"
                       "addEventListener('mousedown', () => ++window.presses, true);</script>"));
    server_.route("/to-help.html",
                  HttpResponse::redirect(BrowserEngine::offlineHelpUrl().toEncoded()));
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("音乐按钮"));
    const QUrl links(server_.url(QStringLiteral("/links.html")));
    QVERIFY(load(music, links));
    QWebEnginePage* page = music->view()->page();
    // Set up after the links page has loaded, so it records only the address changes that the
    // clicks cause.
    QSignalSpy urls(page, &QWebEnginePage::urlChanged);
    // Popup windows are direct children of the main window, so the search needn't go deeper.
    const auto popups = [this] {
        return rt().Window(kMainWindow)->findChildren<PopupWindow*>(Qt::FindDirectChildrenOnly);
    };
    // Compared at the end to show that neither a refused nor a closed popup leaves a web view
    // behind.
    const qsizetype viewsBefore = rt().Window(kMainWindow)->findChildren<QWebEngineView*>().size();

    QVERIFY(clickPage(music, QPoint(100, 20)));
    if (popup) {
        // The page's popup opens beside it, under the same rules.
        QTRY_COMPARE_WITH_TIMEOUT(popups().size(), 1, kLoadTimeout);
        QWebEnginePage* opened = popups().first()->browser()->view()->page();
        QTRY_COMPARE_WITH_TIMEOUT(opened->url().toString(), lands, kLoadTimeout);
        QCOMPARE(page->url(), links);
        popups().first()->close();
        // Closing may delete the window only later, from the event loop, so its disappearance is
        // waited for.
        QTRY_VERIFY(popups().isEmpty());
    } else {
        // A refusal gives no signal to wait for. A second click on a permitted link does: once the
        // sentinel page has arrived, the first link has had its chance and led nowhere.
        if (lands.isEmpty()) {
            // Refused: the page stays; the sentinel link then proves clicks still work.
            QVERIFY(evalJs(page, QStringLiteral("window.presses = 0")).isValid());
            QVERIFY(clickPage(music, QPoint(100, 120)));
            lands = server_.url(QStringLiteral("/sentinel.html"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(page->url().toString(), lands, kLoadTimeout);
    }
    // Looks at each address the page passed through, not just the last, so a brief visit to a
    // file, smb or help address fails as well.
    for (const QList<QVariant>& u : urls) {
        QCOMPARE(u.at(0).toUrl().scheme(), QStringLiteral("http"));
    }
    // Refused links must not be handed to the desktop either; on failure the message names the
    // first one that was.
    QVERIFY2(desktop_.urls.isEmpty(), qPrintable(desktop_.urls.value(0).toString()));
    QVERIFY(popups().isEmpty());
    QCOMPARE(rt().Window(kMainWindow)->findChildren<QWebEngineView*>().size(), viewsBefore);
}

void WebBrowserTest::permissionsDenied_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("notifications")
        << "Notification.requestPermission().then(p => window.outcome = p)"
        << "denied";
    // Code 1 is the geolocation API's "permission denied". Position unavailable is 2 and timeout
    // is 3, so a mere lack of location data would not pass.
    QTest::newRow("location") << "navigator.geolocation.getCurrentPosition("
                                 "() => window.outcome = 'granted',"
                                 "e => window.outcome = 'error ' + e.code)"
                              << "error 1";
    // The error's name matters: a missing device is reported as NotFoundError, which would say
    // nothing about the permission. The fake devices set up in main() make the denial visible.
    QTest::newRow("camera") << "navigator.mediaDevices.getUserMedia({video: true})"
                               ".then(() => window.outcome = 'granted',"
                               "e => window.outcome = e.name)"
                            << "NotAllowedError";
    QTest::newRow("microphone") << "navigator.mediaDevices.getUserMedia({audio: true})"
                                   ".then(() => window.outcome = 'granted',"
                                   "e => window.outcome = e.name)"
                                << "NotAllowedError";
    QTest::newRow("screen capture") << "navigator.mediaDevices.getDisplayMedia({video: true})"
                                       ".then(() => window.outcome = 'granted',"
                                       "e => window.outcome = e.name)"
                                    << "NotAllowedError";
}

void WebBrowserTest::permissionsDenied() {
    QFETCH(QString, script);
    QFETCH(QString, outcome);
    server_.route("/asks.html", html("<p>asks</p><script>" + script.toUtf8() + "</script>"));
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("音乐按钮"));
    QVERIFY(load(music, QUrl(server_.url(QStringLiteral("/asks.html")))));
    QWebEnginePage* page = music->view()->page();
    // window.outcome is undefined until the request is settled and reads as an empty string, so
    // polling goes on until the script has set it.
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(page, QStringLiteral("window.outcome")).toString(), outcome,
                              10000);
}

void WebBrowserTest::helpFallsBackOffline() {
    BrowserWidget* help = browser(mw::HelpPage);
    QWebEnginePage* page = help->view()->page();
    const QUrl offline = BrowserEngine::offlineHelpUrl();
    // Shown again, the help page tries the maker's site once more before the
    // copy comes back: the copy that was there may be on its way out, so
    // the page is read once a load of the copy has ended since the click.
    auto copyLoaded = std::make_shared<bool>(false);
    const QMetaObject::Connection watch =
        connect(page, &QWebEnginePage::loadingChanged, this,
                [copyLoaded, offline](const QWebEngineLoadingInfo& info) {
                    *copyLoaded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
                                  info.url() == offline;
                });
    click(QStringLiteral("技术按钮"));
    QTRY_VERIFY_WITH_TIMEOUT(*copyLoaded && !page->isLoading(), kLoadTimeout);
    disconnect(watch);
    QCOMPARE(help->view()->url(), offline);
    QTRY_COMPARE_WITH_TIMEOUT(help->view()->title(), QStringLiteral("Melvaro音乐 帮助"),
                              kLoadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(evalJs(page, QStringLiteral("document.body.innerText"))
                                 .toString()
                                 .contains(QStringLiteral("歌词搜索")),
                             kLoadTimeout);
    QCOMPARE(rt().GetProperty(kMainWindow, mw::HelpPage, prop::Browser::Address).toString(),
             QStringLiteral("http://127.0.0.1:1/boxhelp.html"));
    saveScreenshot(QStringLiteral("web-help-offline.png"));
}

// The engine runs in Chinese, so its own error page is Chinese too.
void WebBrowserTest::errorPageIsChinese() {
    BrowserWidget* music = browser(mw::MusicPage);
    click(QStringLiteral("首页按钮"));
    // Sets the address on the view directly and so bypasses the Address property; the page is
    // shown in the next step.
    music->view()->setUrl(QUrl(QStringLiteral("http://127.0.0.1:1/unreachable.html")));
    shell::ShowPage(rt(), shell::Page::Music);
    QString text;
    // Reads the body again at each poll, since the error page replaces the old content only after
    // the connection has failed.
    QTRY_VERIFY_WITH_TIMEOUT(
        (text = evalJs(music->view()->page(), QStringLiteral("document.body.innerText")).toString())
            .contains(QStringLiteral("无法访问")),
        kLoadTimeout);
    saveScreenshot(QStringLiteral("web-error-page.png"));
}

void WebBrowserTest::profileSurvivesRestart() {
    // Must be the same path that startApp() hands to the program.
    const QString dir = home_.filePath(QStringLiteral("browser"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(dir).constData(), &st), 0);
    // The mask drops the file type bits. 0700 leaves the directory to its owner alone, which
    // matters because it holds login cookies.
    QCOMPARE(st.st_mode & 0777, mode_t(0700));

    // Max-Age makes the cookie persistent. Without it, it would be a session cookie, which
    // normally ends with the browser and so couldn't show that the profile was kept.
    server_.route("/login.html",
                  html("<p>logged in</p>").cookie("melvaro_login=kept; Max-Age=86400; Path=/"));
    QVERIFY(load(browser(mw::MusicPage), QUrl(server_.url(QStringLiteral("/login.html")))));
    // The old program must be gone before the new one starts. Assigning in startApp() alone would
    // build the second while the first still had the profile open.
    app_.reset();
    startApp();
    // Start-up requests are dropped, so the loop below sees only what came after the restart.
    server_.clearRequests();
    QVERIFY(load(browser(mw::MusicPage), QUrl(server_.url(QStringLiteral("/after.html")))));
    QByteArray cookie;
    for (const test::HttpRequest& r : server_.requests()) {
        if (r.path() == "/after.html") {
            cookie = r.header("Cookie");
        }
    }
    // A browser sends back only name and value, never Max-Age or Path.
    QCOMPARE(cookie, QByteArray("melvaro_login=kept"));
}

int main(int argc, char** argv) {
    // A fake camera and microphone: without devices a request fails before
    // it is ever asked, and the denial could not be seen.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", QByteArray(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") +
                                                     " --use-fake-device-for-media-stream"));
    melvaro::browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melvaro-test"));
    WebBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_web_browser.moc"
