// The metafile drawing helper: reads a metafile from its standard input,
// draws it at the size it is given and writes the pixels to its standard
// output, after locking itself down. Metafiles chosen by the user are
// untrusted, and the libraries that read them are old C code: whatever
// happens in here stays in here, and the program that started it only ever
// sees a picture of exactly the size it asked for, or a failure.
//
//   melvaro-metafile WIDTH HEIGHT   < metafile   > header + ARGB32 pixels
#include "metafile/MetafileDraw.h"
#include "metafile/Sandbox.h"
#include "shared/MetafileRender.h"

#include <QGuiApplication>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

namespace {

// Room for the input, the SVG translation and the picture at the largest
// size asked for, on top of what the loaded libraries use.
constexpr off_t kAddressSpaceBytes = 1024LL * 1024 * 1024;
constexpr int kCpuSeconds = 4;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// The whole input, or nothing when it is larger than any metafile taken.
std::optional<QByteArray> readInput() {
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        if (bytes.size() + n > melvaro::kMaxMetafileBytes) {
            return std::nullopt;
        }
        bytes.append(chunk, n);
    }
}

// Everything after the lock-down, which must not return through the
// program's usual end: tearing down Qt and leak checks at exit make calls
// the filter forbids.
int drawInput(const QSize& size) {
    const std::optional<QByteArray> input = readInput();
    if (!input) {
        return 4;
    }
    const QImage image = melvaro::metafile::DrawMetafile(*input, size);
    if (image.isNull() || image.size() != size ||
        image.format() != QImage::Format_ARGB32_Premultiplied) {
        return 5;
    }
    const QByteArray header = melvaro::MetafileReplyHeader(size);
    if (!writeAll(STDOUT_FILENO, header.constData(), std::size_t(header.size()))) {
        return 6;
    }
    for (int y = 0; y < image.height(); ++y) {
        if (!writeAll(STDOUT_FILENO, reinterpret_cast<const char*>(image.constScanLine(y)),
                      std::size_t(image.width()) * 4)) {
            return 6;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const QSize size(std::atoi(argv[1]), std::atoi(argv[2]));
    if (!melvaro::MetafileSizeAllowed(size)) {
        return 2;
    }
    // One heap arena: threads would each reserve 64 MiB of address space.
    mallopt(M_ARENA_MAX, 1);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int appArgc = 1;
    // Never destroyed: the process ends with _exit.
    new QGuiApplication(appArgc, argv);
    melvaro::metafile::PrepareDrawing();
    if (!melvaro::metafile::LockDown(kAddressSpaceBytes, kCpuSeconds)) {
        ::_exit(3);
    }
    ::_exit(drawInput(size));
}
