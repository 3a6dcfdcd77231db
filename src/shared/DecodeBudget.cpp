#include "shared/DecodeBudget.h"

#include <algorithm>
#include <limits>

namespace melvaro {

namespace {

constexpr qint64 kOverBudget = std::numeric_limits<qint64>::max();

} // namespace

std::optional<JpegLayout> ReadJpegLayout(std::span<const std::uint8_t> head) {
    if (head.empty()) {
        return std::nullopt;
    }
    JpegDecoder decoder(head);
    return decoder.readHeader();
}

int JpegScaleDenominator(const QSize& natural, const QSize& wanted) {
    if (!wanted.isValid() || wanted.isEmpty() || natural.isEmpty()) {
        return 1;
    }
    const int denominator =
        std::min(natural.width() / wanted.width(), natural.height() / wanted.height());
    int scale = 1;
    while (scale * 2 <= std::min(denominator, 8)) {
        scale *= 2;
    }
    return scale;
}

QSize JpegOutputSize(const QSize& natural, const QSize& wanted) {
    const int scale = JpegScaleDenominator(natural, wanted);
    return {(natural.width() + scale - 1) / scale, (natural.height() + scale - 1) / scale};
}

qint64 DecodeBytes(std::span<const std::uint8_t> head, bool jpeg, const QSize& natural,
                   const QSize& wanted) {
    if (natural.isEmpty()) {
        return kOverBudget;
    }
    if (!jpeg) {
        // Other decoders read at the natural size and scale afterwards.
        return qint64(natural.width()) * natural.height() * 4;
    }
    const std::optional<JpegLayout> layout = ReadJpegLayout(head);
    if (!layout) {
        return kOverBudget;
    }
    const QSize output = JpegOutputSize(layout->size, wanted);
    return qint64(output.width()) * output.height() * 4 + layout->coefficientBytes;
}

} // namespace melvaro
