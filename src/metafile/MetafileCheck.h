#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace melvaro::metafile {

// The helper's own reading of a metafile's structure, before any library
// sees it: the drawing libraries trust counts and sizes that a hostile file
// sets at will.

// Device units an enhanced metafile's bounds may span, and hundredths of a
// millimetre its frame may span: a million pixels, and that at 80 dots per
// inch. Real pictures stay far below; a larger one is a lie.
inline constexpr std::int64_t kLargestEmfBounds = 1LL << 20;
inline constexpr std::int64_t kLargestEmfFrame = 1LL << 25;

// The number of leading bytes that make up the enhanced metafile: its
// header's length, when the header record holds together (signature, its
// own size, its description and pixel format inside it, bounds and frame
// of a sane size) and the records, each at least a type and a size, 4-byte
// aligned and inside that length, are exactly as many as the header counts
// and end with the end-of-file record at that length. Bytes after it are
// not part of the picture. Nothing when anything disagrees.
std::optional<std::size_t> SoundEmfLength(std::span<const std::uint8_t> bytes);

// Whether a Windows metafile (placeable or not) holds together: a standard
// header, then records of at least their own three words that stay inside
// the file, up to the end record or the file's end.
bool SoundWmf(std::span<const std::uint8_t> bytes);

} // namespace melvaro::metafile
