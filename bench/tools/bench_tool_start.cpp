// What a tool button costs on the GUI thread: writing a payload beside the
// program (each embedded tool, and a block the size of the largest Windows
// original, 3362816 bytes) and starting a small program detached. Medians
// of several runs, in milliseconds.
//
//   build/default/bench/tools/bench_tool_start [runs]
#include "resources/Payloads.h"
#include "tools/ToolFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace melvaro;

namespace {

double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

ByteSet fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return ByteSet::fromBytes(
        {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())});
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SorvanePlayer.exe"));

    struct Row {
        const char* name;
        ByteSet bytes;
    };
    const std::vector<Row> rows{
        {"local music player", res::LocalMusicPlayer()},
        {"screenshot tool 1", res::ScreenshotTool1()},
        {"screenshot tool 2", res::ScreenshotTool2()},
        {"capture module", res::CaptureModule()},
        {"3362816-byte block", ByteSet::blank(3362816)},
    };
    std::printf("%-22s %10s %12s\n", "write", "bytes", "median ms");
    for (const Row& row : rows) {
        const double ms =
            medianMs(runs, [&] { tools::WriteFileAtomically(path, row.bytes, 0755); });
        std::printf("%-22s %10d %12.3f\n", row.name, row.bytes.size(), ms);
    }

    // A small real program, written and started the way a button does it.
    const ByteSet program = fileBytes(QStringLiteral("/bin/true"));
    const double start = medianMs(runs, [&] {
        tools::WriteFileAtomically(path, program, 0755);
        tools::StartDetached(path, dir.path());
    });
    std::printf("%-22s %10d %12.3f\n", "write + start (true)", program.size(), start);
    return 0;
}
