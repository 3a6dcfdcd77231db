// Feeds arbitrary bytes to the program's reading of the metafile helper's
// reply, in pieces of arbitrary size, as a helper gone wrong may send them.
// Input: the asked width and height (a byte each, 1 to 64), the piece size
// (a byte, 1 to 256), then the reply.
#include "shared/MetafileRender.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const QSize asked(1 + data[0] % 64, 1 + data[1] % 64);
    const std::size_t piece = 1 + std::size_t(data[2]);
    const QByteArray reply(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    const qint64 whole = 16 + qint64(asked.width()) * asked.height() * 4;

    melvaro::MetafileReply reader(asked);
    bool refused = false;
    for (qsizetype at = 0; at < reply.size(); at += qsizetype(piece)) {
        const qint64 length = std::min<qint64>(qint64(piece), reply.size() - at);
        const bool taken = reader.Append(reply.constData() + at, length);
        // Once refused, always refused.
        if (refused && taken) {
            __builtin_trap();
        }
        refused = refused || !taken;
        if (reader.Missing() < 0 || reader.Missing() > whole) {
            __builtin_trap();
        }
    }
    // Pixels exactly when the reply is the header and every pixel.
    const QByteArray pixels = reader.Pixels();
    const bool exact =
        reply.size() == whole && reply.startsWith(melvaro::MetafileReplyHeader(asked));
    if (exact != !pixels.isEmpty() || (exact && pixels != reply.mid(16))) {
        __builtin_trap();
    }
    if (!pixels.isEmpty()) {
        // Drawn as the preview and the background draw it.
        const QImage image =
            QImage(reinterpret_cast<const uchar*>(pixels.constData()), asked.width(),
                   asked.height(), QImage::Format_ARGB32_Premultiplied)
                .copy();
        if (image.size() != asked) {
            __builtin_trap();
        }
    }
    return 0;
}
