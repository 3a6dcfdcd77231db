#pragma once

#include "shared/JpegDecoder.h"

#include <QSize>
#include <QtGlobal>
#include <cstdint>
#include <optional>
#include <span>

namespace melvaro {

// Memory one picture decode may hold (the preview, the custom background);
// a bigger picture keeps its header's facts but is not drawn.
inline constexpr qint64 kDecodeBudgetBytes = 128LL * 1024 * 1024;

// Enough of a file's start to hold a JPEG's header up to its first scan,
// EXIF and colour profile segments included.
inline constexpr qint64 kJpegHeaderProbeBytes = 512LL * 1024;

// The layout from a JPEG's first bytes; nothing when they hold no complete
// header up to the first scan.
std::optional<JpegLayout> ReadJpegLayout(std::span<const std::uint8_t> head);

// The size the JPEG decoder produces when asked for `wanted`: it scales by
// 1/2, 1/4 or 1/8 while that stays at least as large; invalid = natural.
QSize JpegOutputSize(const QSize& natural, const QSize& wanted);
// The scale's denominator for that: 1, 2, 4 or 8.
int JpegScaleDenominator(const QSize& natural, const QSize& wanted);

// Bytes a decode of the picture at `wanted` (invalid = its natural size)
// holds: the output, and for JPEG what libjpeg keeps, read from `head`.
// A JPEG whose header cannot be read from `head` counts as over any budget.
qint64 DecodeBytes(std::span<const std::uint8_t> head, bool jpeg, const QSize& natural,
                   const QSize& wanted);

inline bool WithinDecodeBudget(qint64 bytes) {
    return bytes > 0 && bytes <= kDecodeBudgetBytes;
}

} // namespace melvaro
