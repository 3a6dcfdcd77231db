// Start-up cost: the time from process start to the main window's first
// painted frame, and the memory after start-up (proportional set size of the
// program and its browser processes), each the median of several runs, side
// by side with the floor of our stack (bench_floor_window: one Qt WebEngine
// view, linked with Qt only) loading one small page.
//
// Run it on a display, e.g.:
//   tests/support/run-test.sh xvfb build/default/bench/app/bench_startup [runs]
#include "app/Application.h"
#include "browser/ProcessSetup.h"
#include "runtime/Runtime.h"
#include "shell/MainForm.h"
#include "support/OfflineSettings.h"
#include "support/ProcessTree.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Wall-clock milliseconds; the parent notes the time just before it starts
// a run, the child the time of its first frame (exec and loading included).
qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Runs one measured start in this process and prints "<ms> <kB>".
int child(const QString& kind, int argc, char* argv[]) {
    melvaro::browser::PrepareWebEngineProcess();
    QApplication app(argc, argv);
    QTemporaryDir storage;
    qint64 firstFrameMs = -1;
    auto report = [&] {
        // Let the browser processes settle before reading memory.
        QTimer::singleShot(4000, &app, [&] {
            std::printf(
                "%lld %lld\n", firstFrameMs,
                static_cast<long long>(
                    melvaro::bench::TreeMeter(QCoreApplication::applicationPid()).sample().pssKiB));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    };
    if (kind == QStringLiteral("melvaro")) {
        melvaro::app::Application melvaroApp(melvaro::test::offlineSettings(), storage.path());
        QObject::connect(&melvaroApp.runtime(), &melvaro::Runtime::windowFirstPainted, &app, [&] {
            if (firstFrameMs < 0) {
                firstFrameMs = nowMs();
                report();
            }
        });
        melvaroApp.Start();
        return QApplication::exec();
    }
    return 1;
}

// The floor: its own program, timed from before it was started to its
// page's load, its tree measured once the browser processes have settled.
bool runFloor(qint64& frameAt, long& kb) {
    QProcess floor;
    floor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    floor.start(QStringLiteral(FLOOR_WINDOW),
                {QStringLiteral("data:text/html,<h1>Bare window</h1><p>One page.</p>")});
    QByteArray line;
    while (floor.waitForReadyRead(60000)) {
        line += floor.readAllStandardOutput();
        if (line.contains('\n')) {
            break;
        }
    }
    const bool loaded = std::sscanf(line.constData(), "loaded %lld", &frameAt) == 1;
    if (loaded) {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        kb = long(melvaro::bench::TreeMeter(floor.processId()).sample().pssKiB);
    }
    floor.terminate();
    if (!floor.waitForFinished(10000)) {
        floor.kill();
        floor.waitForFinished(5000);
    }
    return loaded;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && std::string(argv[1]) == "--child") {
        return child(QString::fromLocal8Bit(argv[2]), argc, argv);
    }
    // The floor's runs get the engine's flags and set-up from here.
    melvaro::browser::PrepareWebEngineProcess();
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("start-up, median of %d runs each\n", runs);
    std::printf("%-22s %16s %16s\n", "", "first frame ms", "memory PSS MiB");
    for (const char* kind : {"melvaro", "floor"}) {
        std::vector<double> times;
        std::vector<double> memory;
        for (int i = 0; i < runs; ++i) {
            if (std::string(kind) == "floor") {
                qint64 frameAt = 0;
                long kb = 0;
                const qint64 started = nowMs();
                if (runFloor(frameAt, kb)) {
                    times.push_back(double(frameAt - started));
                    memory.push_back(double(kb) / 1024.0);
                }
                continue;
            }
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const qint64 started = nowMs();
            p.start(QString::fromLocal8Bit(argv[0]), {"--child", kind});
            if (!p.waitForFinished(60000)) {
                p.kill();
                continue;
            }
            long long frameAt = 0;
            long kb = 0;
            if (std::sscanf(p.readAllStandardOutput().constData(), "%lld %ld", &frameAt, &kb) ==
                2) {
                times.push_back(double(frameAt - started));
                memory.push_back(double(kb) / 1024.0);
            }
        }
        std::printf("%-22s %16.1f %16.1f\n", kind, median(times), median(memory));
    }
    return 0;
}
