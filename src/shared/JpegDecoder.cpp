#include "shared/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
extern "C" {
#include <jpeglib.h>
}

namespace melvaro {

namespace {

qint64 roundUp(qint64 value, qint64 multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

} // namespace

// Everything libjpeg points into, which must stay where it is while the
// decoder lives.
struct JpegDecoder::State {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    // The source reading through a Reader.
    jpeg_source_mgr source{};
    Reader read;
    std::vector<JOCTET> buffer;
    bool failed = false;

    State() {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = [](j_common_ptr common) {
            std::longjmp(static_cast<State*>(common->client_data)->jump, 1);
        };
        errors.output_message = [](j_common_ptr) {};
        info.client_data = this;
    }

    static State& of(j_decompress_ptr info) { return *static_cast<State*>(info->client_data); }

    static boolean fillInput(j_decompress_ptr info) {
        State& state = of(info);
        const qint64 n = state.read(state.buffer.data(), static_cast<qint64>(state.buffer.size()));
        if (n <= 0) {
            state.buffer[0] = 0xFF;
            state.buffer[1] = JPEG_EOI;
            state.source.bytes_in_buffer = 2;
        } else {
            state.source.bytes_in_buffer = static_cast<std::size_t>(n);
        }
        state.source.next_input_byte = state.buffer.data();
        return TRUE;
    }

    static void skipInput(j_decompress_ptr info, long count) {
        jpeg_source_mgr& source = *info->src;
        while (count > 0 && static_cast<std::size_t>(count) > source.bytes_in_buffer) {
            count -= static_cast<long>(source.bytes_in_buffer);
            fillInput(info);
        }
        if (count > 0) {
            source.next_input_byte += count;
            source.bytes_in_buffer -= static_cast<std::size_t>(count);
        }
    }
};

// Each step sets the place libjpeg's errors jump back to before calling it;
// nothing with a destructor lives between there and the calls.
#define MELVARO_JPEG_STEP(state, onError)                                                          \
    if ((state).failed) {                                                                          \
        return onError;                                                                            \
    }                                                                                              \
    if (setjmp((state).jump) != 0) {                                                               \
        (state).failed = true;                                                                     \
        return onError;                                                                            \
    }

JpegDecoder::JpegDecoder(std::span<const std::uint8_t> bytes) : state_(std::make_unique<State>()) {
    State& state = *state_;
    MELVARO_JPEG_STEP(state, )
    jpeg_create_decompress(&state.info);
    state.info.client_data = &state;
    jpeg_mem_src(&state.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
}

JpegDecoder::JpegDecoder(Reader read, std::size_t chunk) : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.read = std::move(read);
    state.buffer.resize(std::max<std::size_t>(chunk, 2));
    state.source.init_source = [](j_decompress_ptr) {};
    state.source.fill_input_buffer = State::fillInput;
    state.source.skip_input_data = State::skipInput;
    state.source.resync_to_restart = jpeg_resync_to_restart;
    state.source.term_source = [](j_decompress_ptr) {};
    MELVARO_JPEG_STEP(state, )
    jpeg_create_decompress(&state.info);
    state.info.client_data = &state;
    state.info.src = &state.source;
}

JpegDecoder::~JpegDecoder() {
    jpeg_destroy_decompress(&state_->info);
}

std::optional<JpegLayout> JpegDecoder::readHeader() {
    State& state = *state_;
    jpeg_decompress_struct& info = state.info;
    MELVARO_JPEG_STEP(state, std::nullopt)
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        state.failed = true;
        return std::nullopt;
    }
    JpegLayout layout;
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
    return layout;
}

std::optional<QSize> JpegDecoder::startFastRgb32(int denominator) {
    State& state = *state_;
    jpeg_decompress_struct& info = state.info;
    MELVARO_JPEG_STEP(state, std::nullopt)
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
        info.jpeg_color_space != JCS_RGB) {
        state.failed = true;
        return std::nullopt;
    }
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(denominator);
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_EXT_BGRX; // QImage's RGB32 in memory
    jpeg_start_decompress(&info);
    return QSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
}

bool JpegDecoder::readRows(std::uint8_t* pixels, qsizetype bytesPerLine) {
    State& state = *state_;
    jpeg_decompress_struct& info = state.info;
    MELVARO_JPEG_STEP(state, false)
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels + qsizetype(info.output_scanline) * bytesPerLine;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

#undef MELVARO_JPEG_STEP

} // namespace melvaro
