/*
 * Turns numbers into caption text: file sizes are converted to a unit, rounded to a tenth and then
 * printed, while pixel counts go straight to the printing helper.
 */
#include "picker/PreviewCaptions.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace melvaro::picker {

namespace {

QString formatNumber(const char* format, double value) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, value);
    return QString::fromLatin1(buffer.data());
}

} // namespace

double RoundToTenth(double value) {
    // The tiny nudge makes values that print as an exact half (0.05 stored
    // as 0.04999...) round up as a reader expects.
    const double scaled = std::fabs(value) * 10.0;
    double whole = std::floor(scaled);
    // 1280 bytes are 1.25 KB: 12.5 has a fraction of one half, so 12 becomes 13 and the result is
    // 1.3.
    if (scaled - whole + 0.000000000001 >= 0.5) {
        whole += 1.0;
    }
    return std::copysign(whole / 10.0, value);
}

QString SizeCaption(std::int64_t bytes) {
    const double kb = static_cast<double>(bytes) / 1024.0;
    const double mb = kb / 1024.0;
    // Exactly 1048576 bytes stays "1024 KB"; one byte more is about 0.00000095 over and already
    // gives "1 MB".
    const bool inMegabytes = mb - 1.0 > 0.0000001;
    const double value = RoundToTenth(inMegabytes ? mb : kb);
    return formatNumber("%.13g", value) +
           (inMegabytes ? QStringLiteral(" MB") : QStringLiteral(" KB"));
}

QString TypeCaption(const QString& formatName) {
    return formatName + QStringLiteral(" 图片");
}

QString PixelCaption(float pixels) {
    return formatNumber("%.6g", static_cast<double>(pixels)) + QStringLiteral(" 像素");
}

} // namespace melvaro::picker
