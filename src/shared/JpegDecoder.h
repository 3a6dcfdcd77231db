#pragma once

#include <QSize>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace melvaro {

// What libjpeg keeps while decoding a JPEG, as its header tells it: a
// progressive or multi-scan file makes it hold the DCT coefficients of the
// whole picture at full size, whatever size the output is scaled to.
struct JpegLayout {
    QSize size;
    bool wholeImageBuffer = false;
    qint64 coefficientBytes = 0; // 0 when no whole-image buffer is kept
};

// libjpeg's decoder, whose errors end the call that met them instead of the
// program: a damaged or hostile file makes a step return nothing or false,
// and every later step fails too.
class JpegDecoder {
public:
    // Reads the bytes, which must outlive the decoder.
    explicit JpegDecoder(std::span<const std::uint8_t> bytes);
    // Reads through `read` (into, room) -> bytes read, 0 at the end, in
    // pieces of `chunk` bytes. A file that ends early ends as libjpeg's own
    // sources end it: the rest of the picture is grey.
    using Reader = std::function<qint64(std::uint8_t*, qint64)>;
    JpegDecoder(Reader read, std::size_t chunk);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // The header up to the first scan; nothing when there is none.
    std::optional<JpegLayout> readHeader();
    // After readHeader: starts decoding at 1/denominator (1, 2, 4 or 8) of
    // the natural size, into 32-bit pixels in the byte order of QImage's
    // Format_RGB32, with the fast inverse DCT and plain upsampling (for a
    // picture that is scaled down again). The output size; nothing when the
    // colours cannot be given as RGB (CMYK) or libjpeg refuses the file.
    std::optional<QSize> startFastRgb32(int denominator);
    // Decodes every row of the output, the first at `pixels`, each
    // `bytesPerLine` after the one before.
    bool readRows(std::uint8_t* pixels, qsizetype bytesPerLine);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace melvaro
