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
#include "support/PulseDaemon.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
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

// A player that shows its lyrics line by line as the track's title.
const QByteArray kLyricsTitlesPage = R"(<audio id=a src=/tone.wav loop></audio>
<script>
  let line = 0;
  setInterval(() => {
    navigator.mediaSession.metadata = new MediaMetadata({title: '歌词' + ++line});
  }, 100);
  document.getElementById('a').play();
</script>)";

// A page playing through Web Audio, and telling where it is as a media
// session's position state. Its media element is for something else and
// never plays.
const QByteArray kWebAudioPage = R"(<h1>网页音频</h1><audio id=idle src=/silence.wav></audio>
<script>
  navigator.mediaSession.metadata = new MediaMetadata({title: '网页音频歌曲'});
  window.ctx = new AudioContext();
  const tone = ctx.createOscillator();
  const gain = ctx.createGain();
  gain.gain.value = 0.2;
  tone.connect(gain);
  gain.connect(ctx.destination);
  tone.start();
  navigator.mediaSession.setPositionState({duration: 200, playbackRate: 1, position: 5});
</script>)";

// A player fed through Media Source Extensions: the page records a second
// of a tone (WebM, Opus) and appends it to a media source, as streaming
// players append what they fetch.
const QByteArray kMediaSourcePage = R"(<h1>流媒体</h1><audio id=a loop></audio>
<script>
  window.fed = false;
  (async () => {
    const ctx = new AudioContext();
    const tone = ctx.createOscillator();
    const out = ctx.createMediaStreamDestination();
    tone.connect(out);
    tone.start();
    const recorder = new MediaRecorder(out.stream, {mimeType: 'audio/webm;codecs=opus'});
    const chunks = [];
    recorder.ondataavailable = (e) => chunks.push(e.data);
    const stopped = new Promise((done) => { recorder.onstop = done; });
    recorder.start();
    setTimeout(() => recorder.stop(), 1000);
    await stopped;
    await ctx.close();
    const data = await new Blob(chunks).arrayBuffer();
    const source = new MediaSource();
    const a = document.getElementById('a');
    a.src = URL.createObjectURL(source);
    await new Promise((open) => source.addEventListener('sourceopen', open, {once: true}));
    const buffer = source.addSourceBuffer('audio/webm; codecs="opus"');
    buffer.appendBuffer(data);
    await new Promise((done) => buffer.addEventListener('updateend', done, {once: true}));
    source.endOfStream();
    window.fed = true;
    a.play();
  })();
</script>)";

// A player inside a frame of another site ("%1"), which tells its page how
// it is doing; the page knows nothing else of it.
const QByteArray kFramePage = R"(<h1>外层页面</h1>
<iframe src="%1/inner.html" width=400 height=100></iframe>
<script>
  window.inner = null;
  addEventListener('message', (e) => { if (e.data && 'paused' in e.data) window.inner = e.data; });
</script>)";
const QByteArray kInnerPage = R"(<audio id=a src=/tone.wav loop></audio>
<script>
  navigator.mediaSession.metadata = new MediaMetadata({title: '框架里的歌'});
  const a = document.getElementById('a');
  const tell = () => parent.postMessage({paused: a.paused}, '*');
  for (const type of ['play', 'pause']) a.addEventListener(type, tell);
  a.play();
</script>)";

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

QString dbusSet(const QString& name, const QString& value) {
    return tool(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=" + mpris::kServiceName, mpris::kObjectPath,
                 "org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player",
                 "string:" + name, value});
}

// The type word dbus-send prints for a property's value ("double", "array").
QString valueType(const QString& reply) {
    static const QRegularExpression variant(QStringLiteral(R"(variant\s+(\w+))"));
    return variant.match(reply).captured(1);
}

// A sound served in the ranges the player asks for, as media servers do, so
// that it can jump in it.
HttpResponse inRanges(const QByteArray& body, const test::HttpRequest& request) {
    static const QRegularExpression range(QStringLiteral(R"(^bytes=(\d+)-(\d*)$)"));
    const QRegularExpressionMatch m = range.match(QString::fromLatin1(request.header("Range")));
    if (!m.hasMatch()) {
        return HttpResponse::ok(body, "audio/wav").header("Accept-Ranges", "bytes");
    }
    const qint64 from = m.captured(1).toLongLong();
    const qint64 to = m.captured(2).isEmpty() ? body.size() - 1
                                              : qMin(m.captured(2).toLongLong(), body.size() - 1);
    if (from > to) {
        return HttpResponse::withStatus(416, {});
    }
    return HttpResponse::withStatus(206, body.mid(from, to - from + 1), "audio/wav")
        .header("Accept-Ranges", "bytes")
        .header("Content-Range",
                QStringLiteral("bytes %1-%2/%3").arg(from).arg(to).arg(body.size()).toLatin1());
}

// The media players on the bus, as the desktop finds them.
QStringList mprisNames() {
    QStringList names;
    for (const QString& name :
         QDBusConnection::sessionBus().interface()->registeredServiceNames().value()) {
        if (name.startsWith(QStringLiteral("org.mpris.MediaPlayer2."))) {
            names << name;
        }
    }
    return names;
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
    std::unique_ptr<test::PulseDaemon> pulse_;
    std::unique_ptr<test::AppFixture> app_;

    QString introspection_;

    Runtime& rt() { return app_->rt(); }
    browser::BrowserWidget* browser(const QString& name) {
        return qobject_cast<browser::BrowserWidget*>(rt().Control(kMainWindow, name));
    }
    QWebEnginePage* musicPage() { return browser(mw::MusicPage)->view()->page(); }
    QWebEnginePage* lyricsPage() { return browser(mw::LyricsPage)->view()->page(); }
    QString title() { return playerctl({"metadata", "--format", "{{title}}"}); }
    // The sound server's streams, for a failure message.
    QString streams() { return pulse_->pactl({"list", "sink-inputs"}); }
    double audio(const QString& property) {
        return evalJs(musicPage(), "document.getElementById('a')." + property).toDouble();
    }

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
        server_.routeHandler("/tone.wav", [tone = toneWav(60)](const test::HttpRequest& request) {
            return inRanges(tone, request);
        });
        // Heard while it plays: the page guard lets a silent hidden page sleep.
        server_.route(
            "/tone-player.html",
            html(QByteArray(kPlayerPage).replace("silence.wav", "tone.wav"), "本地播放器"));
        server_.route("/webaudio.html", html(kWebAudioPage, "网页音频"));
        // localhost is another site than 127.0.0.1: the frame runs apart.
        const QString otherSite = QStringLiteral("http://localhost:%1").arg(server_.port());
        server_.route("/outer.html",
                      html(QString::fromUtf8(kFramePage).arg(otherSite).toUtf8(), "外层页面"));
        server_.route("/inner.html", html(kInnerPage, "框架"));
        server_.route("/mse.html", html(kMediaSourcePage, "流媒体"));
        server_.route("/lyrics-titles.html", html(kLyricsTitlesPage, "歌词页"));
        // A slow server: the page before goes on for a while after the load starts.
        server_.routeHandler("/slow.html", [](const test::HttpRequest&) {
            QThread::sleep(3);
            return html(kPlainPage, "慢的页面");
        });
        // The program's sound goes to a sound server of the suite's own.
        pulse_ = std::make_unique<test::PulseDaemon>();
        QTRY_VERIFY_WITH_TIMEOUT(pulse_->ready(), kTimeout);
        qputenv("PULSE_SERVER", pulse_->server().toUtf8());
        startProgram();
    }

    void cleanupTestCase() {
        app_.reset();
        pulse_.reset();
    }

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

    // Hidden in the tray, the page has gone to sleep: a paused player is
    // frozen (never discarded, it would lose its place), a player not yet
    // started is discarded with its document gone. One press of the media
    // key reaches it and plays; a discarded page loads again first.
    void onePressPlaysASleepingPage_data() {
        QTest::addColumn<bool>("playedFirst");
        QTest::addColumn<int>("discardAfterS");
        QTest::addColumn<QWebEnginePage::LifecycleState>("asleep");
        QTest::addColumn<int>("loads");
        QTest::newRow("frozen") << true << 300 << QWebEnginePage::LifecycleState::Frozen << 0;
        QTest::newRow("discarded") << false << 2 << QWebEnginePage::LifecycleState::Discarded << 1;
    }
    void onePressPlaysASleepingPage() {
        QFETCH(bool, playedFirst);
        QFETCH(int, discardAfterS);
        QFETCH(QWebEnginePage::LifecycleState, asleep);
        QFETCH(int, loads);
        // Seen before: the page guard discards a page never shown sooner.
        rt().Dispatch(kMainWindow, mw::MusicButton, event::Click);
        QVERIFY(load(mw::MusicPage, "/tone-player.html"));
        if (playedFirst) {
            evalJs(musicPage(), "document.getElementById('a').play()");
            QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
            playerctl({"pause"});
            QTRY_VERIFY_WITH_TIMEOUT(audioPaused(), kTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Paused"), kTimeout);
        }
        pageguard::PageGuard& guard = app_->app->pageGuard();
        const pageguard::PageRestDelays usual = guard.pageRestDelays();
        // Whatever happens below, the next rows get a page that rests as usual.
        const auto restore = qScopeGuard([&] {
            guard.setPageRestDelays(usual);
            rt().SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, true);
        });
        guard.setPageRestDelays({std::chrono::seconds(1), std::chrono::seconds(discardAfterS)});
        rt().SetProperty(kMainWindow, kMainWindow, prop::Window::Visible, false);
        QTRY_COMPARE_WITH_TIMEOUT(musicPage()->lifecycleState(), asleep, kTimeout);
        QSignalSpy loaded(musicPage(), &QWebEnginePage::loadFinished);
        playerctl({"play"});
        // The press woke it. From here on the usual delays: a second of
        // quiet would put the page to sleep again before it has loaded and
        // started on a busy machine, which the usual half a minute never does.
        QTRY_COMPARE_WITH_TIMEOUT(musicPage()->lifecycleState(),
                                  QWebEnginePage::LifecycleState::Active, kTimeout);
        guard.setPageRestDelays(usual);
        // Asked of the page itself: a sleeping page would not answer at all.
        QTRY_COMPARE_WITH_TIMEOUT(
            evalJs(musicPage(), "document.getElementById('a').paused").toString(),
            QStringLiteral("false"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        QCOMPARE(loaded.count(), loads);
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
        // Each state a jump in the track, each one signalled as Seeked.
        QTest::newRow("jumping in a loop")
            << "JSON.stringify({status: 'playing', title: i < 0 ? '跳终' : '跳', duration: 100, "
               "position: (i * 7) % 100, seekable: true, seeks: i < 0 ? 1e9 : i})"
            << "跳终" << 500 << 4;
        // A frame of the page posting made-up frame states to the top frame.
        QTest::newRow("a frame's states, all different")
            << "(window.fromFrame = window.fromFrame || document.body.appendChild("
               "document.createElement('iframe')).contentWindow.Function('s', "
               "\"top.postMessage({'melvaro-media-frame-state': JSON.parse(s)}, '*')\"))"
               "(state(i < 0 ? '框架终' : '框架' + i))"
            << "框架终" << 200 << 4;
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
                                 "member='PropertiesChanged',path='/org/mpris/MediaPlayer2'",
                                 "type='signal',member='Seeked',path='/org/mpris/MediaPlayer2'"});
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
        const int emitted =
            int(seen.count("member=PropertiesChanged") + seen.count("member=Seeked"));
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

    void everyPageGetsTheHookNoneTheChannel() {
        QVERIFY(load(mw::MusicPage, "/player.html"));
        QVERIFY(load(mw::LyricsPage, "/player.html"));
        const QString probe = QStringLiteral(
            "String(MediaSession.prototype.setActionHandler).includes('[native code]')");
        QCOMPARE(evalJs(musicPage(), probe).toBool(), false);
        QCOMPARE(evalJs(lyricsPage(), probe).toBool(), false);
        // The page's own world has no channel to the program.
        QCOMPARE(evalJs(musicPage(), "typeof qt").toString(), QStringLiteral("undefined"));
        QCOMPARE(evalJs(lyricsPage(), "typeof qt").toString(), QStringLiteral("undefined"));
    }

    // A media element, a page of Web Audio and a player in another site's
    // frame, playing at once: one player on the bus, showing the page
    // started last, and the keys act on that page alone, whose sound stops.
    void everyPlayingPageCounts() {
        QVERIFY(load(mw::MusicPage, "/player.html"));
        evalJs(musicPage(), "document.getElementById('a').play()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(pulse_->playingStreams() == 1, qPrintable(streams()), kTimeout);

        QVERIFY(load(mw::LyricsPage, "/webaudio.html"));
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("网页音频歌曲"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        QCOMPARE(tool("playerctl", {"--list-all"}), QStringLiteral("melvaro"));
        QCOMPARE(mprisNames(), QStringList{mpris::kServiceName});
        QTRY_VERIFY2_WITH_TIMEOUT(pulse_->playingStreams() == 2, qPrintable(streams()), kTimeout);
        // Where the page says it is, and how long its track is.
        QVERIFY(playerctl({"position"}).toDouble() >= 5.0);
        QCOMPARE(playerctl({"metadata", "mpris:length"}), QStringLiteral("200000000"));

        playerctl({"play-pause"});
        QTRY_COMPARE_WITH_TIMEOUT(evalJs(lyricsPage(), "ctx.state").toString(),
                                  QStringLiteral("suspended"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Paused"), kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(pulse_->playingStreams() == 1, qPrintable(streams()), kTimeout);
        QVERIFY(!audioPaused());
        playerctl({"play-pause"});
        QTRY_COMPARE_WITH_TIMEOUT(evalJs(lyricsPage(), "ctx.state").toString(),
                                  QStringLiteral("running"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        // Web Audio has no volume of its own: the page is muted, or not.
        playerctl({"volume", "0"});
        QTRY_VERIFY_WITH_TIMEOUT(lyricsPage()->isAudioMuted(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"volume"}).toDouble(), 0.0, kTimeout);
        playerctl({"volume", "0.7"});
        QTRY_VERIFY_WITH_TIMEOUT(!lyricsPage()->isAudioMuted(), kTimeout);
        const QString idle = QStringLiteral("const e = document.getElementById('idle'); "
                                            "e.paused && e.volume === 1");
        QVERIFY(evalJs(lyricsPage(), idle).toBool());

        // The frame's player starts last now.
        QVERIFY(load(mw::MusicPage, "/outer.html"));
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("框架里的歌"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(pulse_->playingStreams() == 2, qPrintable(streams()), kTimeout);
        playerctl({"pause"});
        QTRY_VERIFY_WITH_TIMEOUT(
            evalJs(musicPage(), "window.inner && window.inner.paused").toBool(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Paused"), kTimeout);
        QCOMPARE(evalJs(lyricsPage(), "ctx.state").toString(), QStringLiteral("running"));
        playerctl({"play"});
        QTRY_VERIFY_WITH_TIMEOUT(
            evalJs(musicPage(), "window.inner && !window.inner.paused").toBool(), kTimeout);

        // The frame's page goes: the Web Audio page, still playing, is shown.
        QVERIFY(load(mw::MusicPage, "/plain.html"));
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("网页音频歌曲"), kTimeout);
        playerctl({"pause"});
        QTRY_COMPARE_WITH_TIMEOUT(evalJs(lyricsPage(), "ctx.state").toString(),
                                  QStringLiteral("suspended"), kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(pulse_->playingStreams() == 0, qPrintable(streams()), kTimeout);
        QCOMPARE(mprisNames(), QStringList{mpris::kServiceName});
        QVERIFY(load(mw::LyricsPage, "about:blank"));
    }

    // While the next page loads, the page before goes on playing and
    // reporting: none of it reaches the desktop once the load started.
    void reportsOfThePageLeftAreLate() {
        rt().Dispatch(kMainWindow, mw::MusicButton, event::Click);
        QVERIFY(load(mw::MusicPage, "/lyrics-titles.html"));
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        QProcess monitor;
        monitor.start("stdbuf", {"-oL", "dbus-monitor", "--session",
                                 "type='signal',interface='org.freedesktop.DBus.Properties',"
                                 "member='PropertiesChanged',path='/org/mpris/MediaPlayer2'"});
        QVERIFY(monitor.waitForStarted());
        QByteArray seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).contains("歌词"),
                                 kTimeout);
        QSignalSpy started(musicPage(), &QWebEnginePage::loadStarted);
        QSignalSpy finished(musicPage(), &QWebEnginePage::loadFinished);
        browser(mw::MusicPage)->navigate(QUrl(server_.url("/slow.html")));
        QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty(), kTimeout);
        // The load's start is published as Stopped; nothing of the page
        // before may follow it.
        QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).contains("Stopped"),
                                 kTimeout);
        const qsizetype stopped = seen.lastIndexOf("Stopped");
        QVERIFY(finished.wait(kTimeout));
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("慢的页面"), kTimeout);
        seen += monitor.readAllStandardOutput();
        test::endProcess(monitor);
        const QByteArray after = seen.mid(stopped);
        QVERIFY2(!after.contains("Playing") && !after.contains("歌词"), after.constData());
    }

    void mediaSourcePlayerCounts() {
        QVERIFY(load(mw::MusicPage, "/mse.html"));
        QTRY_VERIFY_WITH_TIMEOUT(evalJs(musicPage(), "window.fed").toBool(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("流媒体"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(playerctl({"metadata", "mpris:length"}).toLongLong() > 500000,
                                 kTimeout);
        playerctl({"play-pause"});
        QTRY_VERIFY_WITH_TIMEOUT(audioPaused(), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Paused"), kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(pulse_->playingStreams() == 0, qPrintable(streams()), kTimeout);
    }

    // Where the track is, from the element: Position moves on, a jump of
    // the page's or the desktop's is signalled, Volume and Rate are written
    // to the element within their bounds.
    void positionVolumeAndRate() {
        rt().Dispatch(kMainWindow, mw::MusicButton, event::Click);
        QVERIFY(load(mw::MusicPage, "/tone-player.html"));
        evalJs(musicPage(), "document.getElementById('a').play()");
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"status"}), QStringLiteral("Playing"), kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(playerctl({"metadata", "mpris:length"}),
                                  QStringLiteral("60000000"), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(
            dbusProperty("org.mpris.MediaPlayer2.Player", "CanSeek").contains("boolean true"),
            kTimeout);
        const double first = playerctl({"position"}).toDouble();
        QTRY_VERIFY_WITH_TIMEOUT(playerctl({"position"}).toDouble() > first + 0.5, kTimeout);

        QProcess monitor;
        monitor.start("stdbuf",
                      {"-oL", "dbus-monitor", "--session",
                       "type='signal',path='/org/mpris/MediaPlayer2',member='PropertiesChanged'",
                       "type='signal',path='/org/mpris/MediaPlayer2',member='Seeked'"});
        QVERIFY(monitor.waitForStarted());
        QByteArray seen;
        // Listening once it saw the volume written, itself a change.
        playerctl({"volume", "0.5"});
        QTRY_COMPARE_WITH_TIMEOUT(audio("volume"), 0.5, kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT((seen += monitor.readAllStandardOutput()).contains("Volume"),
                                 kTimeout);
        // Each jump: ours (SetPosition, then Seek back), then the page's own.
        const QRegularExpression seeked(QStringLiteral(R"(member=Seeked\s+int64 (\d+))"));
        const auto lastSeek = [&] {
            seen += monitor.readAllStandardOutput();
            QRegularExpressionMatch last;
            for (const QRegularExpressionMatch& m : seeked.globalMatch(QString::fromUtf8(seen))) {
                last = m;
            }
            return last.hasMatch() ? last.captured(1).toLongLong() / 1000000 : -1;
        };
        playerctl({"position", "30"});
        QTRY_VERIFY_WITH_TIMEOUT(audio("currentTime") >= 30 && audio("currentTime") < 35, kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(lastSeek() >= 30 && lastSeek() < 35, seen.constData(), kTimeout);
        playerctl({"position", "20-"});
        QTRY_VERIFY_WITH_TIMEOUT(audio("currentTime") >= 10 && audio("currentTime") < 16, kTimeout);
        QTRY_VERIFY2_WITH_TIMEOUT(lastSeek() >= 10 && lastSeek() < 16, seen.constData(), kTimeout);
        evalJs(musicPage(), "document.getElementById('a').currentTime = 45");
        QTRY_VERIFY2_WITH_TIMEOUT(lastSeek() >= 45 && lastSeek() < 50, seen.constData(), kTimeout);
        QVERIFY(playerctl({"position"}).toDouble() >= 45);
        test::endProcess(monitor);

        // What a client writes, and what the element and the bus then hold.
        struct Write {
            const char* property;
            const char* value;
            const char* element;
            double expected;
        };
        const Write writes[] = {
            {"Rate", "variant:double:1.5", "playbackRate", 1.5},
            {"Rate", "variant:double:10", "playbackRate", mpris::kMaximumRate},
            {"Rate", "variant:double:0.01", "playbackRate", mpris::kMinimumRate},
            {"Volume", "variant:double:0.25", "volume", 0.25},
            {"Volume", "variant:double:-1", "volume", 0.0},
            {"Volume", "variant:double:3", "volume", 1.0}};
        for (const Write& w : writes) {
            dbusSet(w.property, w.value);
            QTRY_COMPARE_WITH_TIMEOUT(audio(w.element), w.expected, kTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(dbusProperty("org.mpris.MediaPlayer2.Player", w.property)
                                          .section(' ', -1)
                                          .toDouble(),
                                      w.expected, kTimeout);
        }
        // A rate of 0 pauses, as MPRIS says.
        dbusSet("Rate", "variant:double:0");
        QTRY_VERIFY_WITH_TIMEOUT(audioPaused(), kTimeout);
        QCOMPARE(audio("playbackRate"), mpris::kMinimumRate);
    }

    // Every property of MPRIS 2.2 the player has: its type and access as
    // MPRIS 2.2's table gives them, in the description a client
    // reads (gdbus introspect) and in the value it gets.
    void interfacesAsTheStandardGivesThem_data() {
        QTest::addColumn<QString>("interface");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<QString>("access");
        const QString root = QStringLiteral("org.mpris.MediaPlayer2");
        const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
        const struct {
            const QString& interface;
            const char* property;
            const char* signature;
            const char* access;
        } rows[] = {
            {root, "CanQuit", "b", "readonly"},
            {root, "CanRaise", "b", "readonly"},
            {root, "HasTrackList", "b", "readonly"},
            {root, "Identity", "s", "readonly"},
            {root, "DesktopEntry", "s", "readonly"},
            {root, "SupportedUriSchemes", "as", "readonly"},
            {root, "SupportedMimeTypes", "as", "readonly"},
            {player, "PlaybackStatus", "s", "readonly"},
            {player, "Rate", "d", "readwrite"},
            {player, "Metadata", "a{sv}", "readonly"},
            {player, "Volume", "d", "readwrite"},
            {player, "Position", "x", "readonly"},
            {player, "MinimumRate", "d", "readonly"},
            {player, "MaximumRate", "d", "readonly"},
            {player, "CanGoNext", "b", "readonly"},
            {player, "CanGoPrevious", "b", "readonly"},
            {player, "CanPlay", "b", "readonly"},
            {player, "CanPause", "b", "readonly"},
            {player, "CanSeek", "b", "readonly"},
            {player, "CanControl", "b", "readonly"},
        };
        for (const auto& r : rows) {
            QTest::newRow(r.property) << r.interface << r.property << r.signature << r.access;
        }
    }
    void interfacesAsTheStandardGivesThem() {
        QFETCH(QString, interface);
        QFETCH(QString, property);
        QFETCH(QString, signature);
        QFETCH(QString, access);
        if (introspection_.isEmpty()) {
            introspection_ =
                tool("gdbus", {"introspect", "--session", "--dest", mpris::kServiceName,
                               "--object-path", mpris::kObjectPath});
        }
        // gdbus gives each interface as "interface NAME {" with its members.
        const qsizetype at = introspection_.indexOf("interface " + interface + " {");
        QVERIFY2(at >= 0, qPrintable(introspection_));
        const qsizetype next = introspection_.indexOf(QStringLiteral("interface "), at + 1);
        const QString members = introspection_.mid(at, next < 0 ? -1 : next - at);
        QVERIFY2(members.contains(QStringLiteral("%1 %2 %3 =").arg(access, signature, property)),
                 qPrintable(members));
        const QString expectedWord = signature == "b"   ? "boolean"
                                     : signature == "s" ? "string"
                                     : signature == "d" ? "double"
                                     : signature == "x" ? "int64"
                                                        : "array";
        QCOMPARE(valueType(dbusProperty(interface, property)), expectedWord);
    }

    void methodsAndSignalAsTheStandardGivesThem() {
        const QString text =
            tool("gdbus", {"introspect", "--session", "--dest", mpris::kServiceName,
                           "--object-path", mpris::kObjectPath});
        const QStringList expected = {"Raise();",
                                      "Quit();",
                                      "Next();",
                                      "Previous();",
                                      "Pause();",
                                      "PlayPause();",
                                      "Stop();",
                                      "Play();",
                                      R"(Seek\(in\s+x \w+\);)",
                                      R"(SetPosition\(in\s+o \w+,\s+in\s+x \w+\);)",
                                      R"(OpenUri\(in\s+s \w+\);)",
                                      R"(Seeked\(x \w+\);)"};
        for (const QString& member : expected) {
            QVERIFY2(
                QRegularExpression(
                    R"(\s)" + (member.contains('\\') ? member : QRegularExpression::escape(member)))
                    .match(text)
                    .hasMatch(),
                qPrintable(member + '\n' + text));
        }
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
