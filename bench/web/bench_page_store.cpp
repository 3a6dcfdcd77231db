// Prints how soon a page making blobs without end is stopped, at several
// rates: seconds from its first blob to its stop, the most our own process
// held meanwhile, and what it held a moment after.
// Run it on a display: tests/support/run-test.sh xvfb <build>/bench/web/bench_page_store
#include "app/Application.h"
#include "browser/BrowserWidget.h"
#include "browser/ProcessSetup.h"
#include "pageguard/PageGuard.h"
#include "shared/ProcessFacts.h"
#include "shell/MainForm.h"
#include "support/OfflineSettings.h"
#include "support/TestHttpServer.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace melvaro;
using namespace melvaro::shell;
using namespace melvaro::browser;
using namespace melvaro::pageguard;
using test::HttpResponse;
using test::TestHttpServer;

namespace {

// A page stops making blobs at 2 GiB, where the engine stops taking them
// anyway; the slowest rates are not waited for to the end.
constexpr int kGiveUpMs = 70000;

struct Rate {
    int blobMiB;
    int everyMs;
};

qint64 ownMemory() {
    return facts::ProcessMemoryBytes(qint64(::getpid())).value_or(0);
}

} // namespace

int main(int argc, char** argv) {
    PrepareWebEngineProcess();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melvaro-bench"));

    TestHttpServer server;
    server.route("/page.html", test::html("<h1>页面</h1>"));
    QTemporaryDir home;
    app::Application app(test::offlineSettings(), home.filePath(QStringLiteral("browser")));
    app.Start();
    auto* music = qobject_cast<BrowserWidget*>(app.runtime().Control(kMainWindow, mw::MusicPage));
    QWidget* window = app.runtime().Window(kMainWindow);
    if (!QTest::qWaitForWindowExposed(window, 30000) ||
        !QTest::qWaitFor([&] { return music->view() != nullptr; }, 30000)) {
        std::fprintf(stderr, "the music page did not come up\n");
        return 1;
    }
    // Shown, as the user watches it: a hidden page would be put to rest.
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("音乐按钮")),
                      Qt::LeftButton);
    const PageStoreBudget budget = app.pageGuard().pageStoreBudget();
    std::printf("budget: %lld MiB of our memory per renderer, growth under %lld MiB/s not "
                "charged\n",
                static_cast<long long>(budget.memory >> 20),
                static_cast<long long>(budget.floorBytesPerSecond >> 20));
    std::printf("%-22s %10s %14s %14s\n", "blobs made", "stopped", "held at most", "held after");

    for (const Rate rate :
         {Rate{16, 40}, Rate{16, 100}, Rate{16, 400}, Rate{4, 400}, Rate{1, 400}}) {
        if (!test::load(music, QUrl(server.url(QStringLiteral("/page.html"))))) {
            std::fprintf(stderr, "the page did not load\n");
            return 1;
        }
        QTest::qWait(2000); // the load's own growth settles
        const qint64 before = ownMemory();
        qint64 most = before;
        QTimer measure;
        QObject::connect(&measure, &QTimer::timeout, [&] { most = std::max(most, ownMemory()); });
        measure.start(50);
        music->view()->page()->runJavaScript(
            QStringLiteral("const c = new Uint8Array(%1 << 20); c.fill(7); window.kept = [];"
                           " setInterval(() => { if (kept.length * %1 < 2048)"
                           " kept.push(new Blob([c])); }, %2)")
                .arg(rate.blobMiB)
                .arg(rate.everyMs));
        QElapsedTimer clock;
        clock.start();
        const bool stopped =
            QTest::qWaitFor([&] { return music->stoppedPage() != nullptr; }, kGiveUpMs);
        const qint64 tookMs = clock.elapsed();
        QTest::qWait(1500);
        measure.stop();
        const QString what = QStringLiteral("%1 MiB / %2 ms (%3 MiB/s)")
                                 .arg(rate.blobMiB)
                                 .arg(rate.everyMs)
                                 .arg(rate.blobMiB * 1000 / rate.everyMs);
        const QString when = stopped ? QStringLiteral("%1 s").arg(double(tookMs) / 1000, 0, 'f', 1)
                                     : QStringLiteral("not in %1 s").arg(kGiveUpMs / 1000);
        std::printf("%-22s %10s %10lld MiB %10lld MiB\n", qPrintable(what), qPrintable(when),
                    static_cast<long long>((most - before) >> 20),
                    static_cast<long long>((ownMemory() - before) >> 20));
        std::fflush(stdout);
    }
    return 0;
}
