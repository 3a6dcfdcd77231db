// Feeds mutated metafiles through the real sandboxed helper (melvaro-metafile
// beside this program) and checks what the program sees of it: an answer
// within the deadline, either undecodable or a picture of exactly the size
// asked for, and this process unharmed. What the drawing libraries do
// inside the helper is theirs: the sandbox exists to contain it, so a crash
// in there is an undecodable file like any other, not a finding.
//
// The helper gives the libraries only what its structure checks accept;
// those run here too, so the fuzzer's coverage steers mutations towards
// files that get through them, and refused inputs are not sent.
#include "metafile/MetafileCheck.h"
#include "shared/MetafileRender.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDeadlineMs = 2000;
// The deadline, and time for the killed helper to be reaped on a busy machine.
constexpr int kAnswerWithinMs = kDeadlineMs + 5000;

// What came back, printed when the run ends.
struct Tally {
    long drawn = 0;
    long undecodable = 0;
    long refused = 0;
    ~Tally() {
        std::fprintf(stderr,
                     "helper answers: %ld pictures, %ld undecodable; %ld inputs refused here\n",
                     drawn, undecodable, refused);
    }
};
Tally tally;

bool sound(std::span<const std::uint8_t> bytes) {
    switch (melvaro::SniffMetafile(bytes)) {
    case melvaro::MetafileKind::Emf:
        return melvaro::metafile::SoundEmfLength(bytes).has_value();
    case melvaro::MetafileKind::Wmf:
        return melvaro::metafile::SoundWmf(bytes);
    case melvaro::MetafileKind::None:
        break;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(data, size);
    if (!sound(bytes)) {
        ++tally.refused;
        return 0;
    }
    // The preview area's size, or a window's for the custom background.
    const QSize asked = size % 2 == 0 ? QSize(150, 200) : QSize(808, 614);
    QEventLoop loop;
    bool answered = false;
    QByteArray pixels;
    QElapsedTimer clock;
    clock.start();
    melvaro::MetafileRender render(
        melvaro::MetafileMemoryFile(bytes), asked,
        [&](const QSize& drawn, const QByteArray& answer) {
            if (drawn != asked) {
                __builtin_trap();
            }
            answered = true;
            pixels = answer;
            loop.quit();
        },
        kDeadlineMs);
    QTimer::singleShot(kAnswerWithinMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!answered || clock.elapsed() > kAnswerWithinMs) {
        std::fprintf(stderr, "no answer within %d ms\n", kAnswerWithinMs);
        __builtin_trap();
    }
    if (!pixels.isEmpty() && pixels.size() != qint64(asked.width()) * asked.height() * 4) {
        __builtin_trap();
    }
    ++(pixels.isEmpty() ? tally.undecodable : tally.drawn);
    return 0;
}
