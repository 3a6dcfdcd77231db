#include "picker/ScaledJpeg.h"

#include "shared/DecodeBudget.h"
#include "shared/JpegDecoder.h"

namespace melvaro::picker {

namespace {

// The input comes in large pieces: libjpeg-turbo's fast Huffman decoder
// runs only while a few kilobytes are buffered, and Qt's reader hands it
// 4 KB at a time, which leaves most of a detailed picture to the slow
// decoder (a tenth slower for a detailed 24-megapixel photo's whole
// preview).
constexpr std::size_t kJpegInputChunk = 1024 * 1024;

} // namespace

QImage DecodeJpegForArea(QIODevice& device, const QSize& natural, const QSize& area) {
    JpegDecoder decoder(
        [&device](std::uint8_t* into, qint64 room) {
            return device.read(reinterpret_cast<char*>(into), room);
        },
        kJpegInputChunk);
    // The preview is scaled down again: the fast inverse DCT and the plain
    // upsampling lose nothing visible there.
    const std::optional<QSize> size =
        decoder.readHeader() ? decoder.startFastRgb32(JpegScaleDenominator(natural, area))
                             : std::nullopt;
    if (!size) {
        return {};
    }
    QImage image(*size, QImage::Format_RGB32);
    if (image.isNull() || !decoder.readRows(image.bits(), image.bytesPerLine())) {
        return {};
    }
    return image.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace melvaro::picker
