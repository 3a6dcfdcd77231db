// Hours of music: memory and CPU of the program playing a player page for a
// long time, first shown, then hidden in the tray, side by side with Debian's
// Chromium in app mode and the floor of our stack (bench_floor_window: one
// Qt WebEngine view with the same process set-up, linked with Qt only, on an
// X display of its own) on the same page, in the same run.
//
// At 10 s and then every 30 s it samples each program's whole process tree:
// the physical pages it has resident, each counted once (from the page map;
// the kernel shows those to root only), its proportional set size (PSS) and
// private memory, and the CPU time it has used; it prints the series, at the
// end the ratios against their targets and where the program's memory goes
// beyond the floor.
//
//   tests/support/run-test.sh xvfb build/default/bench/longrun/bench_longrun [minutes]
//   tests/support/run-test.sh xvfb build/default/bench/longrun/bench_longrun --release   # 60 min
//   tests/support/run-test.sh xvfb build/default/bench/longrun/bench_longrun --breakdown [s]
#include "app/Application.h"
#include "browser/BrowserEngine.h"
#include "browser/BrowserWidget.h"
#include "browser/ContentFilter.h"
#include "browser/ProcessSetup.h"
#include "runtime/Runtime.h"
#include "runtime/skin/SkinFrame.h"
#include "shell/MainForm.h"
#include "support/ProcessTree.h"
#include "support/ResidentPages.h"
#include "support/TestHttpServer.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace melvaro;
using melvaro::bench::TreeMeter;
using melvaro::bench::TreeSample;
using melvaro::test::HttpResponse;
using melvaro::test::TestHttpServer;

namespace {

// Sample i is due i times this many seconds after the clock starts, so sample 10 stands for five
// minutes. The indexes in coordinate() are all derived from it.
constexpr int kSampleSeconds = 30;
// The page's script picks its track and cover with n % 8, so this must stay 8, or the page would
// ask for files that have no route.
constexpr int kTracks = 8;
// The page moves on when a track ends, so all eight pass in about four minutes and then start
// again.
constexpr int kTrackSeconds = 30;
// When nothing exists at this path, the Chromium column and its ratios are left out and the run
// goes on with the other two programs.
const QString kChromium = QStringLiteral("/usr/bin/chromium");

// What real player pages do besides playing: a progress bar moved by a
// timer, a playlist drawn again every few seconds, a cover per track.
const QByteArray kPlayerPage = R"HTML(<!DOCTYPE html><html><head><meta charset=utf-8>
<title>本地播放器</title><style>
body { font-family: sans-serif; margin: 12px; }
#bar { height: 6px; background: #ddd; } #fill { height: 6px; width: 0; background: #2b8ae2; }
#cover { width: 160px; height: 160px; } li.now { font-weight: bold; }
</style></head><body>
<h1>本地播放器</h1><img id=cover alt=""><div id=bar><div id=fill></div></div>
<p id=time></p><audio id=a autoplay></audio><ol id=list></ol>
<script>
const a = document.getElementById('a');
let track = 0;
function play(n) {
  track = n;
  a.src = '/track/' + (n % 8) + '.wav';
  a.play();
  document.getElementById('cover').src = '/cover/' + (n % 8) + '.png';
}
a.addEventListener('ended', () => play(track + 1));
setInterval(() => {
  const done = a.duration ? a.currentTime / a.duration : 0;
  document.getElementById('fill').style.width = (done * 100) + '%';
  document.getElementById('time').textContent = a.currentTime.toFixed(1) + ' s';
}, 250);
setInterval(() => {
  let items = '';
  for (let i = 0; i < 200; ++i) {
    items += '<li' + (i === track % 200 ? ' class=now' : '') + '>第' + (i + 1) + '首 · ' +
             Math.random().toString(36).slice(2) + '</li>';
  }
  document.getElementById('list').innerHTML = items;
}, 3000);
play(0);
</script></body></html>)HTML";

// Draws a cover whose hue steps by 45 degrees, so tracks 0 to 7 get eight different colours (0,
// 45, up to 315), each with its number counted from 1.
QByteArray coverPng(int n) {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(n * 45 % 360, 160, 220));
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("sans"), 96));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n + 1));
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Registers all that the programs load. The bare window and Chromium are given the full address of
// /player.html; the program gets only host names and asks for paths of its own, so the same page
// is served under a second path.
void servePlayer(TestHttpServer& server) {
    server.route("/hao123.html", HttpResponse::ok(kPlayerPage, "text/html; charset=utf-8"));
    server.route("/player.html", HttpResponse::ok(kPlayerPage, "text/html; charset=utf-8"));
    server.route("/boxhelp.html", test::html("<h1>帮助</h1><p>本地帮助页。</p>"));
    // Made once and served for all eight tracks: they sound the same but have different addresses,
    // so each change of track loads a new source.
    const QByteArray track = test::toneWav(kTrackSeconds);
    for (int n = 0; n < kTracks; ++n) {
        server.route(QByteArray("/track/") + QByteArray::number(n) + ".wav",
                     HttpResponse::ok(track, "audio/wav"));
        server.route(QByteArray("/cover/") + QByteArray::number(n) + ".png",
                     HttpResponse::ok(coverPng(n), "image/png"));
    }
}

// ---- the programs under test, each a process of its own -------------------

// The program: the player on the Music page, the help page loaded from
// another site (so in a renderer of its own, as in real use); minimized at
// half time, which puts it in the tray.
int runOurs(const QString& playerHost, const QString& helpHost, int hideAfterMs) {
    QTemporaryDir home;
    Settings settings = Settings::builtIn();
    settings.kugouHost = playerHost;
    settings.makerHost = helpHost;
    app::Application app(settings, home.filePath(QStringLiteral("browser")));
    // The lists as the installed program has them (the bench's binary lies
    // where the program would not find them by itself): the filter on.
    const QDir filters(QStringLiteral(FILTERS_DIR));
    app.browserEngine().contentFilter()->load(
        {{filters.filePath(QStringLiteral("easylist.txt")),
          filters.filePath(QStringLiteral("easyprivacy.txt"))},
         {filters.filePath(QStringLiteral("urlhaus.txt"))}});
    app.Start();
    QWidget* window = app.runtime().Window(shell::kMainWindow);
    auto* music = qobject_cast<browser::BrowserWidget*>(
        app.runtime().Control(shell::kMainWindow, shell::mw::MusicPage));
    if (!QTest::qWaitForWindowExposed(window) ||
        !QTest::qWaitFor([music] { return music->view() != nullptr; }, 20000)) {
        std::fprintf(stderr, "the main window or its browsers did not come up\n");
        return 1;
    }
    QTest::mouseClick(window->findChild<QAbstractButton*>(QStringLiteral("启用酷狗音乐网页版")),
                      Qt::LeftButton);
    QTimer::singleShot(hideAfterMs, window, [window, music] {
        // As a user does: the frame's minimize button, which puts it in the tray.
        auto* frame = window->findChild<skin::SkinFrame*>(shell::mw::Frame);
        QTest::mouseClick(frame, Qt::LeftButton, {}, frame->minimizeButtonRect().center());
        QTimer::singleShot(5000, window, [window, music] {
            std::fprintf(stderr, "Melvaro: window %s, music page %s\n",
                         window->isVisible() ? "shown" : "hidden",
                         music->view()->page()->isVisible() ? "visible" : "not visible");
        });
    });
    return QApplication::exec();
}

// ---- the run ---------------------------------------------------------------

// An X display of its own for the floor, so nothing of ours shares its
// server; ended with the benchmark.
class OwnDisplay {
public:
    bool start() {
        numberFile_.setAutoRemove(true);
        if (!numberFile_.open()) {
            return false;
        }
        xvfb_.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("exec Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp "
                                    "9>\"$0\" 2>/dev/null"),
                     numberFile_.fileName()});
        return xvfb_.waitForStarted(10000) && QTest::qWaitFor(
                                                  [this] {
                                                      numberFile_.seek(0);
                                                      number_ = numberFile_.readAll().trimmed();
                                                      return !number_.isEmpty();
                                                  },
                                                  30000);
    }
    QString name() const { return QStringLiteral(":") + QString::fromLatin1(number_); }
    ~OwnDisplay() {
        xvfb_.terminate();
        xvfb_.waitForFinished(5000);
    }

private:
    QTemporaryFile numberFile_;
    QProcess xvfb_;
    QByteArray number_;
};

struct Subject {
    QString name;
    std::unique_ptr<QProcess> process;
    std::optional<TreeMeter> meter;
    std::vector<TreeSample> samples;
    std::vector<qint64> uniqueKiB; // -1 where the page frames were hidden
    std::map<QByteArray, qint64> lastKinds;
};

bool startSubject(Subject& s, const QString& program, const QStringList& args,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    s.process = std::make_unique<QProcess>();
    s.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.process->setProcessEnvironment(env);
    s.process->start(program, args);
    if (!s.process->waitForStarted(10000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(s.name));
        return false;
    }
    s.meter.emplace(s.process->processId());
    return true;
}

void takeSample(Subject& s) {
    s.samples.push_back(s.meter->sample());
    bench::ResidentPages pages;
    pages.addTree(s.process->processId());
    s.uniqueKiB.push_back(pages.framesKnown() ? pages.uniqueKiB() : -1);
    s.lastKinds = pages.kibByKind();
}

// One chained xdotool command: search finds the visible windows of this process, and %@ hands all
// of them to windowminimize. execute() returns once xdotool has ended, so the next sample comes
// after it.
void minimizeChromium(qint64 pid) {
    // As a user would: the window manager iconifies its window.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--all"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(pid), QString(), QStringLiteral("windowminimize"),
                       QStringLiteral("%@")});
}

// The sample times: 10 s, when start-up is over, then every 30 s.
std::vector<int> sampleTimes(int seconds) {
    std::vector<int> times{10};
    for (int t = kSampleSeconds; t <= seconds; t += kSampleSeconds) {
        times.push_back(t);
    }
    return times;
}

// The last sample taken at or before the time.
int sampleAt(const std::vector<int>& times, int seconds) {
    int i = 0;
    while (i + 1 < int(times.size()) && times[size_t(i + 1)] <= seconds) {
        ++i;
    }
    return i;
}

double cpuPerMinute(const Subject& s, const std::vector<int>& times, int from, int to) {
    if (to >= int(s.samples.size()) || from >= to) {
        return 0;
    }
    const double minutes = double(times[size_t(to)] - times[size_t(from)]) / 60.0;
    return (s.samples[size_t(to)].cpuSeconds - s.samples[size_t(from)].cpuSeconds) / minutes;
}

// Gives 0 when b is not positive, for example when a span had no CPU figure.
double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

// The target is an upper bound, and reaching it exactly counts as met. The verdict is only
// printed; it does not change the exit status.
void verdict(const char* what, double value, double target) {
    std::printf("  %-58s %6.2f  (target at most %.2f: %s)\n", what, value, target,
                value <= target ? "met" : "MISSED");
}

// Where the program's memory goes beyond the floor, by the pages each tree
// has resident: the main process by kind, every helper on its own.
void printBreakdown(const Subject& ours, const Subject& floor) {
    std::printf("\nWhere the memory goes (resident pages, each counted once):\n");
    std::printf("  %-28s %12s %12s %12s\n", "", "Melvaro MiB", "floor MiB", "difference");
    std::map<QByteArray, std::pair<qint64, qint64>> rows;
    for (const auto& [kind, kib] : ours.lastKinds) {
        rows[kind].first = kib;
    }
    for (const auto& [kind, kib] : floor.lastKinds) {
        rows[kind].second = kib;
    }
    qint64 totalOurs = 0;
    qint64 totalFloor = 0;
    for (const auto& [kind, kib] : rows) {
        std::printf("  %-28s %12.1f %12.1f %+12.1f\n", kind.constData(), double(kib.first) / 1024.0,
                    double(kib.second) / 1024.0, double(kib.first - kib.second) / 1024.0);
        totalOurs += kib.first;
        totalFloor += kib.second;
    }
    std::printf("  %-28s %12.1f %12.1f %+12.1f\n", "all", double(totalOurs) / 1024.0,
                double(totalFloor) / 1024.0, double(totalOurs - totalFloor) / 1024.0);
}

// Runs the program and the floor (and Chromium, when installed and not
// breakdownOnly) for the given seconds, hiding each at hideAfterSeconds.
int coordinate(int seconds, int hideAfterSeconds, bool breakdownOnly) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display with a tray: run it under run-test.sh xvfb\n");
        return 1;
    }
    TestHttpServer server;
    servePlayer(server);
    const int hideAfterMs = hideAfterSeconds * 1000;
    const QString self = QCoreApplication::applicationFilePath();
    const QString playerHost = server.hostPort();
    const QString helpHost = QStringLiteral("localhost:%1").arg(server.port());

    OwnDisplay floorDisplay;
    if (!floorDisplay.start()) {
        std::fprintf(stderr, "no X display for the floor (Xvfb)\n");
        return 1;
    }
    QProcessEnvironment floorEnv = QProcessEnvironment::systemEnvironment();
    floorEnv.insert(QStringLiteral("DISPLAY"), floorDisplay.name());

    std::array<Subject, 3> subjects{{{QStringLiteral("Melvaro"), {}, {}, {}, {}, {}},
                                     {QStringLiteral("floor"), {}, {}, {}, {}, {}},
                                     {QStringLiteral("Chromium"), {}, {}, {}, {}, {}}}};
    Subject& ours = subjects[0];
    Subject& floor = subjects[1];
    Subject& chromium = subjects[2];
    if (!startSubject(
            ours, self,
            {QStringLiteral("--ours"), playerHost, helpHost, QString::number(hideAfterMs)}) ||
        !startSubject(floor, QStringLiteral(FLOOR_WINDOW),
                      {server.url(QStringLiteral("/player.html")), QString::number(hideAfterMs)},
                      floorEnv)) {
        return 1;
    }
    const bool withChromium = !breakdownOnly && QFile::exists(kChromium);
    QTemporaryDir chromiumProfile;
    if (withChromium) {
        QStringList args{QStringLiteral("--app=") + server.url(QStringLiteral("/player.html")),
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
        if (!startSubject(chromium, kChromium, args)) {
            return 1;
        }
    } else if (!breakdownOnly) {
        std::printf("Chromium: skipped, %s is not installed (Debian package \"chromium\")\n",
                    qPrintable(kChromium));
    }

    std::printf("%d s: shown for %d, then hidden (Melvaro in the tray, the others minimized)\n",
                seconds, hideAfterSeconds);
    std::printf("%6s  %-40s %-40s %-40s\n", "t", "Melvaro: unique, PSS, private, CPU", "floor",
                "Chromium --app");
    std::fflush(stdout);

    const std::vector<int> times = sampleTimes(seconds);
    QElapsedTimer clock;
    clock.start();
    bool chromiumHidden = false;
    for (const int at : times) {
        const qint64 due = qint64(at) * 1000;
        if (!chromiumHidden && withChromium && due >= hideAfterMs) {
            QTest::qWait(int(std::max<qint64>(0, hideAfterMs - clock.elapsed())));
            minimizeChromium(chromium.process->processId());
            chromiumHidden = true;
        }
        QTest::qWait(int(std::max<qint64>(0, due - clock.elapsed())));
        std::printf("%5ds ", at);
        for (Subject& s : subjects) {
            if (!s.meter) {
                std::printf(" %-40s", "-");
                continue;
            }
            if (s.process->state() != QProcess::Running) {
                std::fprintf(stderr, "%s ended early\n", qPrintable(s.name));
                return 1;
            }
            takeSample(s);
            const TreeSample& t = s.samples.back();
            const qint64 unique = s.uniqueKiB.back();
            std::printf(" %6.1f %6.1f %6.1f MiB %7.1f s   ",
                        unique < 0 ? -1.0 : double(unique) / 1024.0, double(t.pssKiB) / 1024.0,
                        double(t.privateKiB) / 1024.0, t.cpuSeconds);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    if (ours.uniqueKiB.back() < 0) {
        std::printf("(unique pages -1: the kernel shows page frames to root only)\n");
    }
    if (!breakdownOnly) {
        std::printf("\nPer process: CPU seconds so far, PSS now:\n");
        for (const Subject& s : subjects) {
            if (!s.meter) {
                continue;
            }
            for (const auto& [pid, named] : s.meter->perProcess()) {
                std::printf("  %-9s %7lld %-44.44s %8.1f s %7.1f MiB\n", qPrintable(s.name),
                            static_cast<long long>(pid), named.first.constData(), named.second,
                            double(facts::ProcessMappedMemory(pid).pssKiB) / 1024.0);
            }
        }
    }
    for (Subject& s : subjects) {
        if (s.process != nullptr) {
            s.process->terminate();
            if (!s.process->waitForFinished(10000)) {
                s.process->kill();
                s.process->waitForFinished(5000);
            }
        }
    }
    printBreakdown(ours, floor);
    if (breakdownOnly) {
        return 0;
    }
    const int last = int(times.size()) - 1;
    const int fiveMinutes = sampleAt(times, 5 * 60);
    const int hidden = sampleAt(times, hideAfterSeconds);
    const int warm = std::min(hidden - 1, sampleAt(times, 60));
    // A figure "at" a time is the median of the samples around it (at the
    // end: the last three), so one sample taken while some other program
    // briefly shared the same libraries does not decide a ratio. The 10 s
    // sample stands alone.
    const auto around = [last](const auto& series, int i) {
        if (i == 0) {
            return double(series[0]);
        }
        const int from = std::clamp(i - 1, 1, std::max(1, last - 2));
        std::vector<double> v;
        for (int k = from; k <= std::min(last, from + 2); ++k) {
            v.push_back(double(series[size_t(k)]));
        }
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto field = [](const Subject& s, qint64 TreeSample::*f) {
        std::vector<qint64> v;
        for (const TreeSample& t : s.samples) {
            v.push_back(t.*f);
        }
        return v;
    };
    const auto unique = [&](const Subject& s, int i) { return around(s.uniqueKiB, i); };
    const auto pss = [&](const Subject& s, int i) {
        return around(field(s, &TreeSample::pssKiB), i);
    };
    const auto own = [&](const Subject& s, int i) {
        return around(field(s, &TreeSample::privateKiB), i);
    };
    std::printf("\nRatios (unique resident pages; PSS and private memory alongside):\n");
    const std::array<std::pair<const char*, int>, 3> moments{
        {{"at 10 s", 0}, {"at 5 minutes (shown)", fiveMinutes}, {"at the end (hidden)", last}}};
    for (const auto& [when, i] : moments) {
        const QByteArray what = QByteArray("Melvaro / floor, ") + when;
        if (unique(ours, i) >= 0) {
            verdict(what.constData(), ratio(unique(ours, i), unique(floor, i)), 1.10);
        } else {
            std::printf("  %-58s %6s\n", what.constData(), "n/a");
        }
        std::printf("  %-58s %6.2f\n", "  PSS", ratio(pss(ours, i), pss(floor, i)));
        std::printf("  %-58s %6.2f\n", "  private memory", ratio(own(ours, i), own(floor, i)));
    }
    verdict("Melvaro PSS at the end / at 5 minutes", ratio(pss(ours, last), pss(ours, fiveMinutes)),
            1.1);
    std::printf("  CPU s per minute shown:  Melvaro %.2f  floor %.2f  Chromium %.2f\n",
                cpuPerMinute(ours, times, warm, hidden), cpuPerMinute(floor, times, warm, hidden),
                withChromium ? cpuPerMinute(chromium, times, warm, hidden) : 0.0);
    // Half a minute for the hidden window to settle.
    std::printf("  CPU s per minute hidden: Melvaro %.2f  floor %.2f  Chromium %.2f\n",
                cpuPerMinute(ours, times, hidden + 1, last),
                cpuPerMinute(floor, times, hidden + 1, last),
                withChromium ? cpuPerMinute(chromium, times, hidden + 1, last) : 0.0);
    if (withChromium) {
        verdict("Melvaro CPU / Chromium CPU, shown",
                ratio(cpuPerMinute(ours, times, warm, hidden),
                      cpuPerMinute(chromium, times, warm, hidden)),
                0.8);
        verdict("Melvaro CPU / Chromium CPU, hidden",
                ratio(cpuPerMinute(ours, times, hidden + 1, last),
                      cpuPerMinute(chromium, times, hidden + 1, last)),
                0.5);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    browser::PrepareWebEngineProcess();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("melvaro-bench"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 5 && args[1] == QStringLiteral("--ours")) {
        return runOurs(args[2], args[3], args[4].toInt());
    }
    if (args.size() >= 2 && args[1] == QStringLiteral("--breakdown")) {
        const int seconds = args.size() > 2 ? std::max(10, args[2].toInt()) : 60;
        return coordinate(seconds, seconds + 60, true); // shown throughout
    }
    int minutes = 10;
    if (args.size() == 2 && args[1] == QStringLiteral("--release")) {
        minutes = 60;
    } else if (args.size() == 2) {
        minutes = std::max(2, args[1].toInt());
    }
    return coordinate(minutes * 60, minutes * 30, false);
}
