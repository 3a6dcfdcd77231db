// The Music page as an MPRIS2 player on a real session bus (run-test.sh
// gives each suite its own), driven by playerctl and dbus-send the way the
// desktop drives it, with a local player page.
#include "browser/BrowserWidget.h"
#include "mpris/MprisService.h"
#include "pageguard/PageGuard.h"
#include "runtime/PropertyIndex.h"
#include "shared/ProcessFacts.h"
#include "support/AppFixture.h"
#include "support/LoopWatch.h"
#include "support/Processes.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <unistd.h>

using namespace melvaro;
using namespace melvaro::shell;
using melvaro::test::evalJs;
using melvaro::test::html;
using melvaro::test::HttpResponse;
using melvaro::test::toneWav;

namespace {

constexpr int kTimeout = 30000;
constexpr int kFloodSeconds = 4;

const QByteArray kPlayerPage = R"(<h1>本地播放器</h1>
<audio id=a src=/silence.wav loop controls></audio>
<script>
  window.nextCalls = 0;
  navigator.mediaSession.metadata = new MediaMetadata({
    title: '测试歌曲', artist: '测试歌手', album: '测试专辑',
    artwork: [{src: '/cover.png', sizes: '96x96', type: 'image/png'}]});
  navigator.mediaSession.setActionHandler('nexttrack', () => { window.nextCalls++; });
</script>)";

// A page with media but no media session: its title stands in.
const QByteArray kPlainPage = R"(<audio id=a src=/silence.wav loop></audio>)";

// Runs a desktop tool without blocking this thread's events: the player
// answering it lives on this thread.
QString tool(const QString& program, const QStringList& args) {
    const test::ProcessResult r = test::runProcess(program, args, kTimeout);
    if (!r.finished) {
        return QStringLiteral("(%1)").arg(r.describe());
    }
    if (!r.errors.isEmpty()) {
        qDebug() << program << args << r.errors;
    }
    return r.text();
}

QString playerctl(const QStringList& args) {
    return tool(QStringLiteral("playerctl"),
                QStringList{QStringLiteral("--player=melvaro")} + args);
}

QString dbusProperty(const QString& interface, const QString& name) {
    return tool(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=" + mpris::kServiceName, mpris::kObjectPath,
                 "org.freedesktop.DBus.Properties.Get", "string:" + interface, "string:" + name});
}

QString dbusCall(const QString& method) {
    return tool(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=" + mpris::kServiceName, mpris::kObjectPath,
                 "org.mpris.MediaPlayer2." + method});
}

// A page reporting made-up states as fast as it can for a while, then one
// last state: "%1" is a JavaScript expression for the i-th report's text.
QString floodScript(const QString& report, int seconds, int burst) {
    return QStringLiteral(R"JS(
      (() => {
        const state = (title) => JSON.stringify({status: 'playing', title, artist: '', album: '',
                                                 artUrl: '', actions: []});
        const report = (i) => document.dispatchEvent(
            new CustomEvent('melvaro-media-state', {detail: %1}));
        const until = performance.now() + %2 * 1000;
        let i = 0;
        const burst = () => {
          if (performance.now() > until) {
            report(-1);
            window.flooded = i;
            return;
          }
          for (let n = 0; n < %3; ++n) report(i++);
          setTimeout(burst, 0);
        };
        burst();
      })())JS")
        .arg(report)
        .arg(seconds)
        .arg(burst);
}

} // namespace

class MprisTest : public QObject {
    Q_OBJECT

    test::TestHttpServer server_;
    std::unique_ptr<test::AppFixture> app_;

    Runtime& rt() { return app_->rt(); }
    browser::BrowserWidget* browser(const QString& name) {
        return qobject_cast<browser::BrowserWidget*>(rt().Control(kMainWindow, name));
    }
    QWebEnginePage* musicPage() { return browser(mw::MusicPage)->view()->page(); }

    bool load(const QString& page, const QString& path) {
        return test::load(browser(page), QUrl(server_.url(path)), kTimeout);
    }
    bool audioPaused() {
        return evalJs(musicPage(), "document.getElementById('a').paused").toBool();
    }

    void saveScreenshot(const QString& file) {
        QWidget* w = rt().Window(kMainWindow);
        const QString dir = qEnvironmentVariable("MELVARO_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        w->screen()->grabWindow(w->winId()).save(dir + QLatin1Char('/') + file);
    }

    // The Music page is on the screen: the page's white background with its
    // dark heading where the home page showed the skin.
    bool pageOnScreen() {
        browser::BrowserWidget* b = browser(mw::MusicPage);
        if (!b->isVisible()) {
            return false;
        }
        QWidget* w = rt().Window(kMainWindow);
        const QImage shot = w->screen()->grabWindow(w->winId()).toImage();
        const QRect area = QRect(b->mapTo(w, QPoint(0, 0)), b->size()).intersected(shot.rect());
        int white = 0;
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); y += 2) {
            for (int x = area.left(); x <= area.right(); x += 2) {
                const int grey = qGray(shot.pixel(x, y));
                white += grey > 250 ? 1 : 0;
                dark += grey < 80 ? 1 : 0;
            }
        }
        const int samples = (area.width() / 2) * (area.height() / 2);
        return white > samples * 8 / 10 && dark > 20;
    }

    // One program for the suite: each case loads its page afresh.
    void startProgram() {
        app_ = std::make_unique<test::AppFixture>();
        QVERIFY(app_->waitUntilReady({mw::MusicPage, mw::LyricsPage}));
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(mpris::kServiceName),
            kTimeout);
    }
private slots:
    void initTestCase() {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        server_.route("/silence.wav", HttpResponse::ok(toneWav(60, 440, 0), "audio/wav"));
        server_.route("/player.html", html(kPlayerPage, "本地播放器"));
        server_.route("/plain.html", html(kPlainPage, "没有元数据的页面"));
        startProgram();
    }

    void cleanupTestCase() { app_.reset(); }

    void playbackStatusFollowsThePage() {
        QVERIFY(load(mw::MusicPage, "/player.html"));
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Stopped"), kTimeout);
        evalJs(musicPage(), "document.getElementById('a').play()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        rt().Dispatch(kMainWindow, mw::MusicButton, event::Click);
        QTRY_VERIFY_WITH_TIMEOUT(pageOnScreen(), kTimeout);
        saveScreenshot(QStringLiteral("mpris-playing.png"));
        evalJs(musicPage(), "document.getElementById('a').pause()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Paused"), kTimeout);
        // Paused before the first sample played is still paused, not stopped.
        QVERIFY(load(mw::MusicPage, "/player.html"));
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Stopped"), kTimeout);
        evalJs(musicPage(), "const a = document.getElementById('a'); a.play(); a.pause()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Paused"), kTimeout);
    }

    void playPauseDrivesThePageAudio() {
        QVERIFY(load(mw::MusicPage, "/player.html"));
        evalJs(musicPage(), "document.getElementById('a').play()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        playerctl({"play-pause"});
        QTRY_VERIFY_WITH_TIMEOUT(audioPaused(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Paused"), kTimeout);
        playerctl({"play"});
        QTRY_VERIFY_WITH_TIMEOUT(!audioPaused(), kTimeout);
        playerctl({"pause"});
        QTRY_VERIFY_WITH_TIMEOUT(audioPaused(), kTimeout);
    }

    // Paused and hidden in the tray, the page has gone to sleep; the media
    // key still reaches it.
    void playReachesASleepingPage() {
        QVERIFY(load(mw::MusicPage, "/player.html"));
        evalJs(musicPage(), "document.getElementById('a').play()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        playerctl({"pause"});
        QTRY_VERIFY_WITH_TIMEOUT(audioPaused(), kTimeout);
        pageguard::PageGuard& guard = app_->app->pageGuard();
        const pageguard::PageRestDelays usual = guard.pageRestDelays();
        guard.setPageRestDelays({std::chrono::seconds(1), std::chrono::minutes(5)});
        rt().SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, false);
        QTRY_COMPARE_WITH_TIMEOUT(musicPage()->lifecycleState(),
                                  QWebEnginePage::LifecycleState::Frozen, kTimeout);
        playerctl({"play"});
        // Asked of the page itself: a sleeping page would not answer at all.
        QTRY_COMPARE_WITH_TIMEOUT(
            evalJs(musicPage(), "document.getElementById('a').paused").toString(),
            QStringLiteral("false"), kTimeout);
        guard.setPageRestDelays(usual);
        rt().SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, true);
    }

    void metadataAndActionsComeFromTheMediaSession() {
        QVERIFY(load(mw::MusicPage, "/player.html"));
        // playerctl shows no metadata of a stopped player.
        evalJs(musicPage(), "document.getElementById('a').play()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(
            playerctl({"metadata", "--format", "{{title}}|{{artist}}|{{album}}|{{mpris:artUrl}}"}),
            "测试歌曲|测试歌手|测试专辑|" + server_.url("/cover.png"), kTimeout);
        QVERIFY(
            dbusProperty("org.mpris.MediaPlayer2.Player", "CanGoNext").contains("boolean true"));
        QVERIFY(dbusProperty("org.mpris.MediaPlayer2.Player", "CanGoPrevious")
                    .contains("boolean false"));
        playerctl({"next"});
        QTRY_COMPARE_WITH_TIMEOUT(evalJs(musicPage(), "window.nextCalls").toInt(), 1, kTimeout);
        // A page without a media session: its title, and no track changes.
        QVERIFY(load(mw::MusicPage, "/plain.html"));
        evalJs(musicPage(), "document.getElementById('a').play()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"metadata", "--format", "{{title}}|{{artist}}"}),
                                  QStringLiteral("没有元数据的页面|"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            dbusProperty("org.mpris.MediaPlayer2.Player", "CanGoNext").contains("boolean false"),
            kTimeout);
    }

    void propertiesChangedIsSignalled() {
        QVERIFY(load(mw::MusicPage, "/player.html"));
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Stopped"), kTimeout);
        QProcess follow;
        // Line-buffered: playerctl prints each change as the signal arrives.
        follow.start("stdbuf", {"-oL", "playerctl", "--player=melvaro", "--follow", "status"});
        QVERIFY(follow.waitForStarted());
        evalJs(musicPage(), "document.getElementById('a').play()");
        QByteArray seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen += follow.readAllStandardOutput()).contains("Playing"),
                                 kTimeout);
        test::endProcess(follow);
    }

    // A page flooding the bridge with state reports: a few changes a second
    // reach the bus, identical states none, the latest state wins, the
    // program does not grow and its event loop keeps turning.
    void floodIsCoalesced_data() {
        QTest::addColumn<QString>("report"); // the i-th report's text; i = -1: the last
        QTest::addColumn<QString>("title");  // of the last state, as published
        QTest::addColumn<int>("burst");      // reports between two turns of the page's loop
        QTest::addColumn<int>("perSecond");  // signals at most, while it floods
        QTest::newRow("three tracks in turn") << "state(i < 0 ? '终曲' : ['甲', '乙', '丙'][i % 3])"
                                              << "终曲" << 500 << 4;
        QTest::newRow("the same state over and over") << "state(i < 0 ? '同一首' : '同一首')"
                                                      << "同一首" << 500 << 0;
        QTest::newRow("largest reports, all different")
            << "state(i < 0 ? '最后' : String(i).padStart(500, '长'))"
            << "最后" << 500 << 4;
        QTest::newRow("page title in a loop")
            << "(document.title = i < 0 ? '标题终' : '标题' + i, state(''))"
            << "标题终" << 20 << 4; // the engine takes its time over each title
    }
    void floodIsCoalesced() {
        QFETCH(QString, report);
        QFETCH(QString, title);
        QFETCH(int, burst);
        QFETCH(int, perSecond);
        // Shown, so the engine does not slow the page's timers down.
        rt().Dispatch(kMainWindow, mw::MusicButton, event::Click);
        QVERIFY(load(mw::MusicPage, "/player.html"));
        QProcess monitor;
        monitor.start("stdbuf", {"-oL", "dbus-monitor", "--session",
                                 "type='signal',interface='org.freedesktop.DBus.Properties',"
                                 "member='PropertiesChanged',path='/org/mpris/MediaPlayer2'"});
        QVERIFY(monitor.waitForStarted());
        // dbus-monitor is listening once it saw a change the page made.
        QByteArray seen;
        evalJs(musicPage(), "document.dispatchEvent(new CustomEvent('melvaro-media-state', "
                            "{detail: JSON.stringify({status: 'paused', title: '准备'})}))");
        QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).contains("准备"),
                                 kTimeout);
        seen.clear();

        const qint64 before = facts::ProcessMemoryBytes(::getpid()).value_or(0);
        test::LoopWatch watch(10);
        QElapsedTimer flooding;
        flooding.start();
        musicPage()->runJavaScript(floodScript(report, kFloodSeconds, burst));
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(musicPage(), "window.flooded").toInt() > 0,
                                 kFloodSeconds * 1000 + kTimeout);
        // The last state may come on its own; one state over and over is one change.
        const qint64 mostSignals =
            perSecond == 0 ? 1 : perSecond * (flooding.elapsed() / 1000 + 1) + 1;
        const qint64 longestGap = watch.longestGapMs();
        const qint64 after = facts::ProcessMemoryBytes(::getpid()).value_or(0);
        QTRY_VERIFY_WITH_TIMEOUT(
            dbusProperty("org.mpris.MediaPlayer2.Player", "Metadata").contains(title), kTimeout);
        // Whatever was still on its way has arrived by now.
        QVERIFY(watch.waitForTicks(50));
        seen += monitor.readAllStandardOutput();
        test::endProcess(monitor);
        const int emitted = int(seen.count("member=PropertiesChanged"));
        qInfo("%d reports, %d signals, loop stalled at most %lld ms, memory %+lld MiB",
              evalJs(musicPage(), "window.flooded").toInt(), emitted, longestGap,
              (after - before) >> 20);
        QVERIFY2(emitted <= mostSignals,
                 qPrintable(QStringLiteral("%1 > %2").arg(emitted).arg(mostSignals)));
        QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer holds freed memory back (its quarantine, 256 MiB),
        // so here the growth tells nothing of a backlog; the plain build
        // checks it.
#else
        QVERIFY2(after - before < (qint64(64) << 20), qPrintable(QString::number(after - before)));
#endif
    }

    // A player the page keeps outside its document (new Audio()), paused,
    // hidden past the discard time: the hook's report keeps the page, which
    // comes back paused at its place. The Lyrics page, hidden a second later
    // and silent, marks the time: once it is discarded, the player would be.
    void pausedPlayerOutsideTheDocumentKeepsItsPlace() {
        server_.route("/detached.html", html("<script>window.player = new Audio('/silence.wav');"
                                             "window.mark = 'before';</script>",
                                             "独立播放器"));
        server_.route("/quiet.html", html("<p>歌词</p>"));
        QVERIFY(load(mw::LyricsPage, "/quiet.html"));
        QVERIFY(load(mw::MusicPage, "/detached.html"));
        rt().Dispatch(kMainWindow, mw::MusicButton, event::Click);
        QWebEnginePage* page = musicPage();
        QVERIFY(evalJs(page, "window.player.play(); true").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(page, "window.player.currentTime").toDouble() > 0.5,
                                 kTimeout);
        const double place =
            evalJs(page, "window.player.pause(); window.player.currentTime").toDouble();
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Paused"), kTimeout);

        pageguard::PageGuard& guard = app_->app->pageGuard();
        const pageguard::PageRestDelays usual = guard.pageRestDelays();
        const auto restore = qScopeGuard([&] { guard.setPageRestDelays(usual); });
        guard.setPageRestDelays({std::chrono::seconds(1), std::chrono::seconds(3)});
        QWebEnginePage* lyrics = browser(mw::LyricsPage)->view()->page();
        rt().Dispatch(kMainWindow, mw::BackToLyricsButton, event::Click);
        QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), QWebEnginePage::LifecycleState::Frozen,
                                  kTimeout);
        rt().Dispatch(kMainWindow, mw::HomeButton, event::Click);
        QTRY_COMPARE_WITH_TIMEOUT(lyrics->lifecycleState(),
                                  QWebEnginePage::LifecycleState::Discarded, kTimeout);
        QCOMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);

        QSignalSpy loads(page, &QWebEnginePage::loadStarted);
        rt().Dispatch(kMainWindow, mw::MusicButton, event::Click);
        QTRY_COMPARE_WITH_TIMEOUT(page->lifecycleState(), QWebEnginePage::LifecycleState::Active,
                                  kTimeout);
        QCOMPARE(evalJs(page, "window.mark").toString(), QStringLiteral("before"));
        QCOMPARE(evalJs(page, "window.player.paused").toBool(), true);
        QCOMPARE(evalJs(page, "window.player.currentTime").toDouble(), place);
        QCOMPARE(loads.count(), 0);
    }

    void onlyTheMusicPageGetsTheBridge() {
        QVERIFY(load(mw::MusicPage, "/player.html"));
        QVERIFY(load(mw::LyricsPage, "/player.html"));
        const QString probe = QStringLiteral(
            "String(MediaSession.prototype.setActionHandler).includes('[native code]')");
        QCOMPARE(evalJs(musicPage(), probe).toBool(), false);
        QCOMPARE(evalJs(browser(mw::LyricsPage)->view()->page(), probe).toBool(), true);
        // The page's own world has no channel to the program.
        QCOMPARE(evalJs(musicPage(), "typeof qt").toString(), QStringLiteral("undefined"));
    }

    void raiseShowsAHiddenWindow() {
        QWidget* window = rt().Window(kMainWindow);
        rt().SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, false);
        QVERIFY(!window->isVisible());
        // The user works in another program meanwhile.
        QWidget other;
        other.setWindowTitle(QStringLiteral("另一个程序"));
        other.resize(300, 200);
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), kTimeout);
        const QString id = QString::number(window->winId());
        dbusCall("Raise");
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), kTimeout);
        QCOMPARE(rt().GetProperty(kMainWindow, kMainWindow, prop::Window::State).toInt(),
                 prop::WindowState::Normal);
        QTRY_COMPARE_WITH_TIMEOUT(tool("xdotool", {"getactivewindow"}), id, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), kTimeout);
    }

    void quitClosesTheMainWindow() {
        QSignalSpy unloaded(&rt(), &Runtime::windowUnloaded);
        dbusCall("Quit");
        QTRY_VERIFY_WITH_TIMEOUT(!rt().IsLoaded(kMainWindow), kTimeout);
        // The player goes with the window.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered(mpris::kServiceName),
            kTimeout);
    }
};

MELVARO_TEST_MAIN(MprisTest)
#include "tst_mpris.moc"
