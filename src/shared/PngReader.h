#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <span>

class QIODevice;

namespace melvaro {

// Whether the bytes start with the PNG signature.
bool IsPng(std::span<const std::uint8_t> head);

// A PNG read with libpng directly, as Qt's reader would read it, so that what
// libpng says about a damaged file goes to the debug output (category
// melvaro.pictures) and nowhere else: Qt's reader leaves libpng's errors to
// the library's default handler, which prints them on the standard error.
// Reads from the device's position on; the device outlives the reader.
class PngReader {
public:
    explicit PngReader(QIODevice& device);
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // The size its header gives; invalid when the header cannot be read.
    QSize size();

    // The whole picture at its natural size, in Format_ARGB32 when it has
    // transparency and Format_RGB32 otherwise, with no gamma applied (as Qt
    // reads it; 16 bits a channel are rounded to 8); null for a damaged
    // file. Once per reader; the caller bounds the size first (the decode
    // budget), since this allocates whatever the header says.
    QImage read();

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
};

} // namespace melvaro
