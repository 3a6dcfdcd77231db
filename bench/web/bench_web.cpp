// Prints how long a service button takes to show its page, and the memory of
// the program's browser next to Debian's Chromium showing the same player.
// Run it on a display: tests/support/run-test.sh xvfb <build>/bench/web/bench_web
#include "app/Application.h"
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "browser/ContentFilter.h"
#include "browser/ProcessSetup.h"
#include "shell/MainForm.h"
#include "support/ProcessTree.h"
#include "support/ResidentPages.h"
#include "support/TestHttpServer.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace melvaro;
using namespace melvaro::shell;
using namespace melvaro::browser;
using namespace melvaro::app;
using test::HttpResponse;
using test::TestHttpServer;
using test::toneWav;

namespace {

// An even count has no single middle value: the median printed below is ms[10 / 2], the sixth
// smallest of ten, so the upper of the two middle ones.
constexpr int kClicks = 10;
constexpr int kSettleMs = 4000; // let both browsers reach a steady state before measuring
const QString kChromium = QStringLiteral("/usr/bin/chromium");

// Requests so far for the player's audio, from either browser, since both use the same server. A
// rise in this count is the sign that a player page has run as far as fetching its sound.
int countTone(const TestHttpServer& server) {
    const QList<test::HttpRequest> all = server.requests();
    return int(std::count_if(all.begin(), all.end(),
                             [](const test::HttpRequest& r) { return r.path() == "/tone.wav"; }));
}

} // namespace

int main(int argc, char** argv) {
    melvaro::browser::PrepareWebEngineProcess();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melvaro-bench"));

    TestHttpServer server;
    server.route("/tone.wav", HttpResponse::ok(toneWav(120), "audio/wav"));
    const QByteArray player =
        "<!DOCTYPE html><html><head><meta charset=utf-8><title>player</title></head><body>"
        "<h1>本地播放器</h1><audio src=/tone.wav autoplay loop controls "
        "onplaying=\"document.title='playing'\"></audio></body></html>";
    server.route("/hao123.html", HttpResponse::ok(player, "text/html; charset=utf-8"));
    server.route("/boxhelp.html",
                 HttpResponse::ok("<!DOCTYPE html><html><body><h1>帮助</h1></body></html>",
                                  "text/html; charset=utf-8"));
    Settings settings = Settings::builtIn();
    settings.kugouHost = server.hostPort();
    settings.makerHost = server.hostPort();

    QTemporaryDir home;
    Application app(settings, home.filePath(QStringLiteral("browser")));
    // The lists as the installed program has them (the bench's binary lies
    // where the program would not find them by itself): the filter on.
    const QDir filters(QStringLiteral(FILTERS_DIR));
    app.browserEngine().contentFilter()->load(
        {{filters.filePath(QStringLiteral("easylist.txt")),
          filters.filePath(QStringLiteral("easyprivacy.txt"))},
         {filters.filePath(QStringLiteral("urlhaus.txt"))}});
    app.Start();
    QWidget* window = app.runtime().Window(kMainWindow);
    auto* music = qobject_cast<BrowserWidget*>(app.runtime().Control(kMainWindow, mw::MusicPage));
    auto* help = qobject_cast<BrowserWidget*>(app.runtime().Control(kMainWindow, mw::HelpPage));
    if (!QTest::qWaitForWindowExposed(window) ||
        !QTest::qWaitFor([&] { return music->view() != nullptr && help->view() != nullptr; },
                         10000)) {
        std::fprintf(stderr, "the main window or its browsers did not come up\n");
        return 1;
    }
    auto* homeButton = window->findChild<QAbstractButton*>(QStringLiteral("首页按钮"));
    auto* kugou = window->findChild<QAbstractButton*>(QStringLiteral("启用酷狗音乐网页版"));

    std::vector<double> loaded;
    std::vector<double> playing;
    for (int i = 0; i < kClicks; ++i) {
        QTest::mouseClick(homeButton, Qt::LeftButton);
        QWebEnginePage* page = music->view()->page();
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(kugou, Qt::LeftButton);
        if (!finished.wait(15000)) {
            std::fprintf(stderr, "the service page did not finish loading\n");
            return 1;
        }
        loaded.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!QTest::qWaitFor([page] { return page->title() == QStringLiteral("playing"); },
                             15000)) {
            std::fprintf(stderr, "the player did not start playing\n");
            return 1;
        }
        playing.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("click to loadFinished and to the player's first \"playing\", %d clicks (the first "
                "is a cold start of the renderer):\n",
                kClicks);
    for (auto* series : {&loaded, &playing}) {
        std::sort(series->begin(), series->end());
        std::printf("  %-14s min %.1f ms  median %.1f ms  max %.1f ms\n",
                    series == &loaded ? "loadFinished" : "playing", series->front(),
                    (*series)[series->size() / 2], series->back());
    }

    // Memory: the player playing on the Music page, the help page loaded.
    if (!QTest::qWaitFor([&] { return countTone(server) > 0; }, 10000)) {
        std::fprintf(stderr, "the player did not fetch its audio\n");
        return 1;
    }
    QTest::qWait(kSettleMs);
    const qint64 ours = bench::TreeMeter(QCoreApplication::applicationPid()).sample().pssKiB;
    std::printf("PSS, Melvaro (program + QtWebEngineProcess), player page + help page: %lld KiB\n",
                static_cast<long long>(ours));
    bench::ResidentPages pages;
    pages.addTree(QCoreApplication::applicationPid());
    if (pages.framesKnown()) {
        std::printf("resident pages, each counted once: %lld KiB\n",
                    static_cast<long long>(pages.uniqueKiB()));
    }

    if (!QFile::exists(kChromium)) {
        std::printf("Chromium: skipped, %s is not installed (Debian package \"chromium\")\n",
                    qPrintable(kChromium));
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("Chromium: skipped, its app mode needs an X display (run under Xvfb)\n");
        return 0;
    }
    QTemporaryDir chromiumProfile;
    QStringList args{QStringLiteral("--app=") + server.url(QStringLiteral("/hao123.html")),
                     QStringLiteral("--user-data-dir=") + chromiumProfile.path(),
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--no-default-browser-check"),
                     QStringLiteral("--disable-gpu"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--autoplay-policy=no-user-gesture-required")};
    if (geteuid() == 0) {
        args << QStringLiteral("--no-sandbox"); // Chromium refuses root otherwise
    }
    const int toneBefore = countTone(server);
    QProcess chromium;
    chromium.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    chromium.start(kChromium, args);
    if (!chromium.waitForStarted(10000) ||
        !QTest::qWaitFor([&] { return countTone(server) > toneBefore; }, 30000)) {
        std::printf("Chromium: did not load the player page\n");
        return 1;
    }
    QTest::qWait(kSettleMs);
    const qint64 theirs = bench::TreeMeter(chromium.processId()).sample().pssKiB;
    chromium.terminate();
    chromium.waitForFinished(10000);
    std::printf("PSS, Chromium --app (all its processes), player page: %lld KiB\n",
                static_cast<long long>(theirs));
    std::printf("ratio Melvaro / Chromium: %.2f (target at most 0.75)\n",
                theirs > 0 ? double(ours) / double(theirs) : 0.0);
    return 0;
}
