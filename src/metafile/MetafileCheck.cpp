#include "metafile/MetafileCheck.h"

#include <QtEndian>

namespace melvaro::metafile {

namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
// The header fields every enhanced metafile carries, up to the reference
// device's size in millimetres; from 100 bytes on it names a pixel format.
constexpr std::size_t kEmfHeaderMinimum = 88;
constexpr std::size_t kEmfHeaderWithPixelFormat = 100;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr std::size_t kPlaceableBytes = 22;
constexpr std::size_t kWmfHeaderBytes = 18;

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return qFromLittleEndian<std::uint32_t>(bytes.data() + at);
}
std::int32_t sle32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return qFromLittleEndian<std::int32_t>(bytes.data() + at);
}
std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return qFromLittleEndian<std::uint16_t>(bytes.data() + at);
}

// A rectangle (left, top, right, bottom) at `at` whose sides span at most
// `largest` units either way; an empty one (right just left of left) is
// what a metafile that draws nothing declares.
bool saneRectangle(std::span<const std::uint8_t> bytes, std::size_t at, std::int64_t largest) {
    const std::int64_t width = std::int64_t(sle32(bytes, at + 8)) - sle32(bytes, at);
    const std::int64_t height = std::int64_t(sle32(bytes, at + 12)) - sle32(bytes, at + 4);
    return width >= -1 && height >= -1 && width <= largest && height <= largest;
}

// A part of the header record named by its offset and length lies inside it.
bool insideHeader(std::uint64_t offset, std::uint64_t length, std::uint32_t headerSize) {
    return length == 0 || (offset >= kEmfHeaderMinimum && offset + length <= headerSize);
}

} // namespace

std::optional<std::size_t> SoundEmfLength(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kEmfHeaderMinimum || le32(bytes, 0) != kEmrHeader ||
        le32(bytes, 40) != kEmfSignature) {
        return std::nullopt;
    }
    const std::uint32_t headerSize = le32(bytes, 4);
    const std::uint32_t length = le32(bytes, 48);
    const std::uint32_t records = le32(bytes, 52);
    if (headerSize < kEmfHeaderMinimum || headerSize % 4 != 0 || length < headerSize ||
        length % 4 != 0 || length > bytes.size() || records < 2) {
        return std::nullopt;
    }
    if (!saneRectangle(bytes, 8, kLargestEmfBounds) ||
        !saneRectangle(bytes, 24, kLargestEmfFrame)) {
        return std::nullopt;
    }
    // The description, two-byte characters, and the pixel format.
    if (!insideHeader(le32(bytes, 64), std::uint64_t(le32(bytes, 60)) * 2, headerSize)) {
        return std::nullopt;
    }
    if (headerSize >= kEmfHeaderWithPixelFormat &&
        !insideHeader(le32(bytes, 92), le32(bytes, 88), headerSize)) {
        return std::nullopt;
    }
    // Each record is at least its type and size; the walk stops at the
    // count the header gives, so a count of billions costs nothing.
    std::size_t at = 0;
    std::uint32_t walked = 0;
    std::uint32_t type = 0;
    while (at < length && walked < records) {
        if (length - at < 8) {
            return std::nullopt;
        }
        type = le32(bytes, at);
        const std::uint32_t size = le32(bytes, at + 4);
        if (size < 8 || size % 4 != 0 || size > length - at ||
            (walked == 0) != (type == kEmrHeader)) {
            return std::nullopt;
        }
        at += size;
        ++walked;
        if (type == kEmrEof) {
            break;
        }
    }
    if (type != kEmrEof || at != length || walked != records) {
        return std::nullopt;
    }
    return std::size_t(length);
}

bool SoundWmf(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    if (bytes.size() >= 4 && le32(bytes, 0) == kPlaceableKey) {
        at = kPlaceableBytes;
    }
    // The header: a memory or disk metafile, of nine words.
    if (bytes.size() < at + kWmfHeaderBytes || le16(bytes, at) > 2 || le16(bytes, at) == 0 ||
        le16(bytes, at + 2) != kWmfHeaderBytes / 2) {
        return false;
    }
    at += kWmfHeaderBytes;
    while (bytes.size() - at >= 6) {
        const std::uint64_t size = std::uint64_t(le32(bytes, at)) * 2; // in words
        const std::uint16_t function = le16(bytes, at + 4);
        if (size < 6 || size > bytes.size() - at) {
            return false;
        }
        at += size;
        if (function == 0) {
            return true;
        }
    }
    // A file cut short after whole records draws what it has.
    return at == bytes.size();
}

} // namespace melvaro::metafile
