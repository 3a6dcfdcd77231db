#include "picker/MetafileHeader.h"

#include <cstring>

// libuemf's headers are C and not written for -Wpedantic C++.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
extern "C" {
#include <uemf.h>
#include <uemf_endian.h>
#include <uwmf.h>
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace melvaro::picker {

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
// The fields of the EMF header up to and including the reference device's
// size in millimetres: what even the oldest enhanced metafiles carry.
constexpr std::size_t kEmfHeaderMinimum = U_SIZE_EMRHEADER_MIN;

std::optional<MetafileHeader> readEmf(std::span<const std::uint8_t> head) {
    if (head.size() < kEmfHeaderMinimum) {
        return std::nullopt;
    }
    const char* record = reinterpret_cast<const char*>(head.data());
    const char* limit = record + head.size();
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    // The last argument tells libuemf the record is already in the host's
    // byte order (files are little-endian, like the machines this runs on).
    if (U_emf_record_sizeok(record, limit, &size, &type, 1) == 0 || type != U_EMR_HEADER ||
        size < kEmfHeaderMinimum) {
        return std::nullopt;
    }
    U_EMRHEADER header{};
    std::memcpy(&header, record, kEmfHeaderMinimum);
    if (header.dSignature != U_ENHMETA_SIGNATURE) {
        return std::nullopt;
    }
    // The bounds are inclusive on both sides; 64-bit arithmetic keeps a
    // hostile rectangle from overflowing.
    const std::int64_t width = std::int64_t(header.rclBounds.right) - header.rclBounds.left + 1;
    const std::int64_t height = std::int64_t(header.rclBounds.bottom) - header.rclBounds.top + 1;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) {
        return std::nullopt;
    }
    return MetafileHeader{PictureFormat::Emf, header.rclBounds.left, header.rclBounds.top,
                          static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

std::optional<MetafileHeader> readPlaceableWmf(std::span<const std::uint8_t> head) {
    if (head.size() < U_SIZE_WMRPLACEABLE + U_SIZE_WMRHEADER) {
        return std::nullopt;
    }
    std::uint32_t key = 0;
    std::memcpy(&key, head.data(), sizeof key);
    if (key != kPlaceableKey) {
        return std::nullopt; // a metafile without the placeable header has no bounds
    }
    const char* contents = reinterpret_cast<const char*>(head.data());
    U_WMRPLACEABLE placeable{};
    U_WMRHEADER header{};
    if (wmfheader_get(contents, contents + head.size(), &placeable, &header) == 0) {
        return std::nullopt;
    }
    const U_RECT16& box = placeable.Dst;
    const std::int32_t width = std::int32_t(box.right) - box.left;
    const std::int32_t height = std::int32_t(box.bottom) - box.top;
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return MetafileHeader{PictureFormat::Wmf, box.left, box.top, width, height};
}

} // namespace

std::optional<MetafileHeader> ReadMetafileHeader(std::span<const std::uint8_t> head) {
    if (std::optional<MetafileHeader> emf = readEmf(head)) {
        return emf;
    }
    return readPlaceableWmf(head);
}

} // namespace melvaro::picker
