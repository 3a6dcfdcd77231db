// What blocking an ad costs and saves: the program plays a local, busy player
// page (a progress bar moved by a timer, a playlist drawn again every 3 s)
// that also loads an "ad" script from another site, a script that keeps a
// core busy 40 % of the time, as heavy ad scripts do. The program filters
// with its own installed lists (EasyList names the script's path). CPU time
// of the whole process tree, renderer included, over the same span with
// blocking on for the page's site and then switched off.
//
//   tests/support/run-test.sh xvfb build/default/bench/filter/bench_filter_cpu [seconds]
#include "app/Application.h"
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "browser/ContentFilter.h"
#include "browser/ProcessSetup.h"
#include "runtime/Runtime.h"
#include "shell/MainForm.h"
#include "support/OfflineSettings.h"
#include "support/ProcessTree.h"
#include "support/TestHttpServer.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>

using namespace melvaro;
using melvaro::bench::TreeMeter;
using melvaro::test::HttpResponse;
using melvaro::test::TestHttpServer;

namespace {

const QByteArray kAdPath = "/advertising/ad-shield.js";

QByteArray playerPage(quint16 port) {
    return R"HTML(<h1>本地播放器</h1><div id=bar style="height:6px;background:#ddd">
<div id=fill style="height:6px;width:0;background:#2b8ae2"></div></div><p id=time></p><ol id=list></ol>
<script>
let t = 0;
setInterval(() => {
  t += 0.25;
  document.getElementById('fill').style.width = ((t % 30) / 30 * 100) + '%';
  document.getElementById('time').textContent = t.toFixed(1) + ' s';
}, 250);
function drawList() {
  const list = document.getElementById('list');
  list.textContent = '';
  for (let i = 0; i < 200; ++i) {
    const li = document.createElement('li');
    li.textContent = '第 ' + (i + 1) + ' 首歌 · 歌手 ' + (i % 17);
    list.appendChild(li);
  }
}
drawList();
setInterval(drawList, 3000);
</script><script src="http://localhost:)HTML" +
           QByteArray::number(port) + kAdPath + "\"></script>";
}

// Busy 40 ms of every 100 ms.
const QByteArray kAdScript = "setInterval(() => { const end = performance.now() + 40;"
                             " while (performance.now() < end) {} }, 100);";

} // namespace

int main(int argc, char** argv) {
    browser::PrepareWebEngineProcess();
    QApplication qapp(argc, argv);
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 60;

    TestHttpServer server;
    server.route(
        "/player.html",
        test::html(playerPage(server.port()), "本地播放器").header("Cache-Control", "no-store"));
    server.route(
        kAdPath,
        HttpResponse::ok(kAdScript, "text/javascript").header("Cache-Control", "no-store"));

    QTemporaryDir home;
    app::Application app(test::offlineSettings(), home.filePath(QStringLiteral("browser")));
    app.Start();
    browser::ContentFilter* filter = app.browserEngine().contentFilter();
    const QString lists = QStringLiteral(MELVARO_FILTERS_DIR);
    filter->load(
        {{lists + QStringLiteral("/easylist.txt"), lists + QStringLiteral("/easyprivacy.txt")},
         {lists + QStringLiteral("/urlhaus.txt")}});
    auto* music = qobject_cast<browser::BrowserWidget*>(
        app.runtime().Control(shell::kMainWindow, shell::mw::MusicPage));
    if (!QTest::qWaitFor([&] { return filter->isReady() && music->view() != nullptr; }, 60000)) {
        std::fputs("the filter or the music page did not come up\n", stderr);
        return 1;
    }
    QWidget* window = app.runtime().Window(shell::kMainWindow);
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("音乐按钮")),
                      Qt::LeftButton);

    TreeMeter meter(getpid());
    const auto measure = [&](bool blocking) {
        filter->setAdsBlockedOn(QStringLiteral("127.0.0.1"), blocking);
        server.clearRequests();
        if (!test::load(music, QUrl(server.url(QStringLiteral("/player.html"))), 30000)) {
            std::fputs("the player page did not load\n", stderr);
            std::exit(1);
        }
        QTest::qWait(5000); // settled: the page's first drawing done
        const double before = meter.sample().cpuSeconds;
        QTest::qWait(seconds * 1000);
        const double used = meter.sample().cpuSeconds - before;
        bool adLoaded = false;
        for (const test::HttpRequest& r : server.requests()) {
            adLoaded = adLoaded || r.path() == kAdPath;
        }
        std::printf("blocking %-3s: ad script %s, CPU %.2f s over %d s (%.2f s a minute)\n",
                    blocking ? "on" : "off", adLoaded ? "loaded " : "blocked", used, seconds,
                    used * 60.0 / seconds);
        std::fflush(stdout);
        return used;
    };
    const double on = measure(true);
    const double off = measure(false);
    std::printf("blocking on / off: %.2f\n", off > 0 ? on / off : 0.0);
    return 0;
}
