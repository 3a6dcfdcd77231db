// Hours of music: memory and CPU of the program playing a player page for a
// long time, first shown, then hidden in the tray, side by side with Debian's
// Chromium in app mode and a bare Qt WebEngine window (one view, nothing
// else: the floor of our stack) on the same page, in the same run.
//
// Every 30 s it samples the proportional set size (PSS) of each program's
// whole process tree and the CPU time it has used, prints the series, and at
// the end the ratios against their targets.
//
//   tests/support/run-test.sh xvfb build/default/bench/longrun/bench_longrun [minutes]
//   tests/support/run-test.sh xvfb build/default/bench/longrun/bench_longrun --release   # 60 min
#include "app/Application.h"
#include "browser/BrowserWidget.h"
#include "browser/ProcessSetup.h"
#include "runtime/Runtime.h"
#include "runtime/skin/SkinFrame.h"
#include "shell/MainForm.h"
#include "support/ProcessTree.h"
#include "support/TestHttpServer.h"
#include "support/WebPages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <cstdio>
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

constexpr int kSampleSeconds = 30;
constexpr int kTracks = 8;
constexpr int kTrackSeconds = 30;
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

QByteArray coverPng(int n) {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(n * 45 % 360, 160, 220));
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("sans"), 96));
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(n + 1));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void servePlayer(TestHttpServer& server) {
    server.route("/hao123.html", HttpResponse::ok(kPlayerPage, "text/html; charset=utf-8"));
    server.route("/player.html", HttpResponse::ok(kPlayerPage, "text/html; charset=utf-8"));
    server.route("/boxhelp.html", test::html("<h1>帮助</h1><p>本地帮助页。</p>"));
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

int runBare(const QString& url, int hideAfterMs) {
    QWebEngineView view;
    // Plays without a click, as the program's music pages do.
    view.settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    view.resize(810, 616);
    view.load(QUrl(url));
    view.show();
    QTimer::singleShot(hideAfterMs, &view, [&view] { view.showMinimized(); });
    return QApplication::exec();
}

// ---- the run ---------------------------------------------------------------

struct Subject {
    QString name;
    std::unique_ptr<QProcess> process;
    std::optional<TreeMeter> meter;
    std::vector<TreeSample> samples;
};

bool startSubject(Subject& s, const QString& program, const QStringList& args) {
    s.process = std::make_unique<QProcess>();
    s.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.process->start(program, args);
    if (!s.process->waitForStarted(10000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(s.name));
        return false;
    }
    s.meter.emplace(s.process->processId());
    return true;
}

void minimizeChromium(qint64 pid) {
    // As a user would: the window manager iconifies its window.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--all"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(pid), QString(), QStringLiteral("windowminimize"),
                       QStringLiteral("%@")});
}

double cpuPerMinute(const Subject& s, int fromSample, int toSample) {
    if (toSample >= int(s.samples.size()) || fromSample >= toSample) {
        return 0;
    }
    const double minutes = double(toSample - fromSample) * kSampleSeconds / 60.0;
    return (s.samples[size_t(toSample)].cpuSeconds - s.samples[size_t(fromSample)].cpuSeconds) /
           minutes;
}

double ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

void verdict(const char* what, double value, double target) {
    std::printf("  %-58s %6.2f  (target at most %.2f: %s)\n", what, value, target,
                value <= target ? "met" : "MISSED");
}

int coordinate(int minutes) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "needs an X display with a tray: run it under run-test.sh xvfb\n");
        return 1;
    }
    TestHttpServer server;
    servePlayer(server);
    const int hideAfterMs = minutes * 60 * 1000 / 2;
    const QString self = QCoreApplication::applicationFilePath();
    const QString playerHost = server.hostPort();
    const QString helpHost = QStringLiteral("localhost:%1").arg(server.port());

    std::array<Subject, 3> subjects{{{QStringLiteral("Melvaro"), {}, {}, {}},
                                     {QStringLiteral("bare"), {}, {}, {}},
                                     {QStringLiteral("Chromium"), {}, {}, {}}}};
    Subject& ours = subjects[0];
    Subject& bare = subjects[1];
    Subject& chromium = subjects[2];
    if (!startSubject(
            ours, self,
            {QStringLiteral("--ours"), playerHost, helpHost, QString::number(hideAfterMs)}) ||
        !startSubject(bare, self,
                      {QStringLiteral("--bare"), server.url(QStringLiteral("/player.html")),
                       QString::number(hideAfterMs)})) {
        return 1;
    }
    const bool withChromium = QFile::exists(kChromium);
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
    } else {
        std::printf("Chromium: skipped, %s is not installed (Debian package \"chromium\")\n",
                    qPrintable(kChromium));
    }

    std::printf("%d minutes: shown for %d, then hidden (Melvaro in the tray, the others "
                "minimized); a sample every %d s\n",
                minutes, minutes / 2, kSampleSeconds);
    std::printf("%6s  %-30s %-30s %-30s\n", "t", "Melvaro: PSS, private, CPU", "bare window",
                "Chromium --app");
    std::fflush(stdout);

    const int sampleCount = minutes * 60 / kSampleSeconds;
    QElapsedTimer clock;
    clock.start();
    bool chromiumHidden = false;
    for (int i = 0; i <= sampleCount; ++i) {
        const qint64 due = qint64(i) * kSampleSeconds * 1000;
        if (!chromiumHidden && withChromium && due >= hideAfterMs) {
            QTest::qWait(int(std::max<qint64>(0, hideAfterMs - clock.elapsed())));
            minimizeChromium(chromium.process->processId());
            chromiumHidden = true;
        }
        QTest::qWait(int(std::max<qint64>(0, due - clock.elapsed())));
        std::printf("%5ds ", int(due / 1000));
        for (Subject& s : subjects) {
            if (!s.meter) {
                std::printf(" %-30s", "-");
                continue;
            }
            if (s.process->state() != QProcess::Running) {
                std::fprintf(stderr, "%s ended early\n", qPrintable(s.name));
                return 1;
            }
            s.samples.push_back(s.meter->sample());
            const TreeSample& t = s.samples.back();
            std::printf(" %6.1f %6.1f MiB %7.1f s   ", double(t.pssKiB) / 1024.0,
                        double(t.privateKiB) / 1024.0, t.cpuSeconds);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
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
    for (Subject& s : subjects) {
        if (s.process != nullptr) {
            s.process->terminate();
            if (!s.process->waitForFinished(10000)) {
                s.process->kill();
                s.process->waitForFinished(5000);
            }
        }
    }

    // Samples: 0 at the start, one per 30 s; the first minute is start-up.
    const int fiveMinutes = std::min(sampleCount, 5 * 60 / kSampleSeconds);
    const int hidden = hideAfterMs / 1000 / kSampleSeconds;
    const int warm = std::min(hidden - 1, 60 / kSampleSeconds);
    // A figure "at" a time is the median of the three samples around it (at
    // the end: the last three), so one sample taken while some other program
    // briefly shared the same libraries does not decide a ratio.
    const auto around = [sampleCount](const Subject& s, int i, qint64 TreeSample::*field) {
        const int from = std::clamp(i - 1, 0, sampleCount - 2);
        std::array<double, 3> v{};
        for (int k = 0; k < 3; ++k) {
            v[size_t(k)] = double(s.samples[size_t(from + k)].*field);
        }
        std::sort(v.begin(), v.end());
        return v[1];
    };
    const int end = sampleCount;
    const auto pss = [&](const Subject& s, int i) { return around(s, i, &TreeSample::pssKiB); };
    const auto own = [&](const Subject& s, int i) { return around(s, i, &TreeSample::privateKiB); };
    std::printf("\nRatios (PSS; private memory alongside, for reference):\n");
    verdict("Melvaro PSS at the end / at 5 minutes", ratio(pss(ours, end), pss(ours, fiveMinutes)),
            1.1);
    std::printf("  %-58s %6.2f\n", "  private memory",
                ratio(own(ours, end), own(ours, fiveMinutes)));
    verdict("Melvaro PSS / bare window PSS, at 5 minutes (shown)",
            ratio(pss(ours, fiveMinutes), pss(bare, fiveMinutes)), 1.05);
    std::printf("  %-58s %6.2f\n", "  private memory",
                ratio(own(ours, fiveMinutes), own(bare, fiveMinutes)));
    verdict("Melvaro PSS / bare window PSS, at the end (hidden)",
            ratio(pss(ours, end), pss(bare, end)), 1.05);
    std::printf("  %-58s %6.2f\n", "  private memory", ratio(own(ours, end), own(bare, end)));
    std::printf("  CPU s per minute shown:  Melvaro %.2f  bare %.2f  Chromium %.2f\n",
                cpuPerMinute(ours, warm, hidden), cpuPerMinute(bare, warm, hidden),
                withChromium ? cpuPerMinute(chromium, warm, hidden) : 0.0);
    // Half a minute for the hidden window to settle.
    std::printf("  CPU s per minute hidden: Melvaro %.2f  bare %.2f  Chromium %.2f\n",
                cpuPerMinute(ours, hidden + 1, sampleCount),
                cpuPerMinute(bare, hidden + 1, sampleCount),
                withChromium ? cpuPerMinute(chromium, hidden + 1, sampleCount) : 0.0);
    if (withChromium) {
        verdict("Melvaro CPU / Chromium CPU, shown",
                ratio(cpuPerMinute(ours, warm, hidden), cpuPerMinute(chromium, warm, hidden)), 0.8);
        verdict("Melvaro CPU / Chromium CPU, hidden",
                ratio(cpuPerMinute(ours, hidden + 1, sampleCount),
                      cpuPerMinute(chromium, hidden + 1, sampleCount)),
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
    if (args.size() == 4 && args[1] == QStringLiteral("--bare")) {
        return runBare(args[2], args[3].toInt());
    }
    int minutes = 10;
    if (args.size() == 2 && args[1] == QStringLiteral("--release")) {
        minutes = 60;
    } else if (args.size() == 2) {
        minutes = std::max(2, args[1].toInt());
    }
    return coordinate(minutes);
}
