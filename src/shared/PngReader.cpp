#include "shared/PngReader.h"

#include <QIODevice>
#include <QLoggingCategory>
#include <csetjmp>
#include <png.h>
#include <vector>

namespace melvaro {

namespace {

Q_LOGGING_CATEGORY(lcPictures, "melvaro.pictures")

void onError(png_structp png, png_const_charp message) {
    qCDebug(lcPictures, "libpng error: %s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp message) {
    qCDebug(lcPictures, "libpng warning: %s", message);
}

void readFromDevice(png_structp png, png_bytep data, png_size_t length) {
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length)) {
        png_error(png, "Read Error"); // a file cut short
    }
}

} // namespace

bool IsPng(std::span<const std::uint8_t> head) {
    return head.size() >= 8 && png_sig_cmp(head.data(), 0, 8) == 0;
}

// libpng leaves a failed call by longjmp to the setjmp of the function that
// called it: nothing with a destructor is made between the two, and what
// such a function needs is made before its setjmp.
struct PngReader::Decoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    enum class Stage { Start, Header, Failed, Done } stage = Stage::Start;
    QSize size;
    bool alpha = false;

    explicit Decoder(QIODevice& device) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
        if (png != nullptr) {
            info = png_create_info_struct(png);
            png_set_read_fn(png, &device, readFromDevice);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_MAXIMUM_INFLATE_WINDOW)
            // As Qt's reader: files whose deflate window is too small still read.
            png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
        }
        if (info == nullptr) {
            stage = Stage::Failed;
        }
    }
    ~Decoder() {
        png_destroy_read_struct(&png, &info, nullptr);
    }

    bool readHeader() {
        if (setjmp(png_jmpbuf(png)) != 0) {
            return false;
        }
        png_read_info(png, info);
        size = QSize(int(png_get_image_width(png, info)), int(png_get_image_height(png, info)));
        return !size.isEmpty();
    }

    // The transformations to Qt's 32-bit formats, as QImage keeps them in
    // memory (0xAARRGGBB in a native word).
    bool setUpOutput() {
        if (setjmp(png_jmpbuf(png)) != 0) {
            return false;
        }
        alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        png_set_expand(png); // palette and low bit depths to 8-bit RGB, tRNS to alpha
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        png_set_interlace_handling(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        png_set_bgr(png);
        if (!alpha) {
            png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        }
#else
        if (alpha) {
            png_set_swap_alpha(png);
        } else {
            png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
        }
#endif
        png_read_update_info(png, info);
        return png_get_rowbytes(png, info) == png_size_t(size.width()) * 4;
    }

    bool readRows(QImage& image) {
        std::vector<png_bytep> rows(std::size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            rows[std::size_t(y)] = image.scanLine(y);
        }
        if (setjmp(png_jmpbuf(png)) != 0) {
            return false;
        }
        png_read_image(png, rows.data());
        png_read_end(png, nullptr); // a damaged end fails the file, as with Qt's reader
        return true;
    }
};

PngReader::PngReader(QIODevice& device) : decoder_(std::make_unique<Decoder>(device)) {}

PngReader::~PngReader() = default;

QSize PngReader::size() {
    Decoder& d = *decoder_;
    if (d.stage == Decoder::Stage::Start) {
        d.stage = d.readHeader() ? Decoder::Stage::Header : Decoder::Stage::Failed;
    }
    return d.stage == Decoder::Stage::Failed ? QSize() : d.size;
}

QImage PngReader::read() {
    Decoder& d = *decoder_;
    if (!size().isValid() || d.stage != Decoder::Stage::Header) {
        return {};
    }
    d.stage = Decoder::Stage::Failed;
    if (!d.setUpOutput()) {
        return {};
    }
    QImage image(d.size, d.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull() || !d.readRows(image)) {
        return {};
    }
    d.stage = Decoder::Stage::Done;
    return image;
}

} // namespace melvaro
