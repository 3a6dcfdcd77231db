#include "shared/DecodeBudget.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <limits>

// jpeglib.h needs FILE and size_t declared first.
extern "C" {
#include <jpeglib.h>
}

namespace melvaro {

namespace {

constexpr qint64 kOverBudget = std::numeric_limits<qint64>::max();

struct ErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
};

[[noreturn]] void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void quietly(j_common_ptr) {}

qint64 roundUp(qint64 value, qint64 multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

// The decoder and its error manager, which must outlive every libjpeg call.
struct HeaderReader {
    jpeg_decompress_struct info{};
    ErrorManager errors;
};

// Nothing with a destructor lives between setjmp and longjmp.
bool readHeader(HeaderReader& reader, std::span<const std::uint8_t> head, JpegLayout& layout) {
    jpeg_decompress_struct& info = reader.info;
    ErrorManager& errors = reader.errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = quietly;
    if (setjmp(errors.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, head.data(), static_cast<unsigned long>(head.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    layout.size = QSize(static_cast<int>(std::min<JDIMENSION>(info.image_width, INT32_MAX)),
                        static_cast<int>(std::min<JDIMENSION>(info.image_height, INT32_MAX)));
    // The decoder buffers the whole picture when one scan does not carry
    // every component: progressive files, and sequential ones split by
    // component.
    layout.wholeImageBuffer =
        info.progressive_mode != 0 || info.comps_in_scan < info.num_components;
    if (layout.wholeImageBuffer) {
        // Each component's blocks, rounded up to whole sampling units, of
        // 64 coefficients of 2 bytes each.
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            layout.coefficientBytes +=
                roundUp(component.width_in_blocks, component.h_samp_factor) *
                roundUp(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 *
                qint64(sizeof(JCOEF));
        }
    }
    return true;
}

} // namespace

std::optional<JpegLayout> ReadJpegLayout(std::span<const std::uint8_t> head) {
    if (head.empty()) {
        return std::nullopt;
    }
    HeaderReader reader;
    JpegLayout layout;
    const bool read = readHeader(reader, head, layout);
    jpeg_destroy_decompress(&reader.info);
    if (!read) {
        return std::nullopt;
    }
    return layout;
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
