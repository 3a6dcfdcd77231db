#include "picker/PreviewPicture.h"

#include "picker/MetafileHeader.h"
#include "shared/DecodeBudget.h"
#include "shared/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <unistd.h>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
extern "C" {
#include <jpeglib.h>
}

namespace melvaro::picker {

namespace {

// Enough for the largest header record a real metafile starts with.
constexpr qint64 kHeaderProbeBytes = 4096;
constexpr double kEpsilon = 0.0000001;

std::atomic<int> decodeCount{0};

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

// What a camera's EXIF block says about its JPEG: the orientation (1, as
// stored, when absent) and the embedded thumbnail, a JPEG of its own.
struct ExifFacts {
    int orientation = 1;
    QByteArray thumbnail;
};

ExifFacts readExif(const QByteArray& head) {
    ExifFacts facts;
    ExifData* data =
        exif_data_new_from_data(reinterpret_cast<const unsigned char*>(head.constData()),
                                static_cast<unsigned int>(head.size()));
    if (data == nullptr) {
        return facts;
    }
    const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
        entry->data != nullptr && entry->size >= 2) {
        const int orientation = exif_get_short(entry->data, exif_data_get_byte_order(data));
        if (orientation >= 1 && orientation <= 8) {
            facts.orientation = orientation;
        }
    }
    if (data->data != nullptr && data->size > 0) {
        facts.thumbnail = QByteArray(reinterpret_cast<const char*>(data->data),
                                     static_cast<qsizetype>(data->size));
    }
    exif_data_unref(data);
    return facts;
}

// The picture turned upright as the EXIF orientation tag says (camera
// values 1 to 8; 6 means the picture must turn a quarter clockwise).
QImage upright(const QImage& image, int orientation) {
    const bool mirror = orientation == 2 || orientation == 7;
    const bool flip = orientation == 4 || orientation == 5;
    const int degrees = orientation == 3                         ? 180
                        : (orientation >= 5 && orientation <= 7) ? 90
                        : orientation == 8                       ? 270
                                                                 : 0;
    QImage turned = (mirror || flip) ? image.mirrored(mirror, flip) : image;
    return degrees != 0 ? turned.transformed(QTransform().rotate(degrees)) : turned;
}

// A camera photo stretched over the area is drawn from its EXIF thumbnail
// when that is, upright, at least as large as the area in both directions:
// decoding a few kilobytes instead of megapixels. The thumbnail is decoded
// within the budget like any picture.
QImage thumbnailFor(const QByteArray& head, const QSize& area) {
    const ExifFacts exif = readExif(head);
    if (exif.thumbnail.isEmpty()) {
        return {};
    }
    QByteArray bytes = exif.thumbnail;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    QSize size = reader.size();
    if (exif.orientation >= 5) {
        size.transpose();
    }
    if (size.width() < area.width() || size.height() < area.height() ||
        !WithinDecodeBudget(DecodeBytes(bytesOf(bytes), true, reader.size(), QSize()))) {
        return {};
    }
    const QImage image = reader.read();
    return image.isNull() ? QImage() : upright(image, exif.orientation);
}

// A JPEG for a stretched preview is decoded by libjpeg directly, at the
// largest of 1/2, 1/4 or 1/8 of its size that still covers the area. Its
// input comes in large pieces: libjpeg-turbo's fast Huffman decoder runs
// only while a few kilobytes are buffered, and Qt's reader hands it 4 KB at
// a time, which leaves most of a detailed picture to the slow decoder
// (a tenth slower for a detailed 24-megapixel photo's whole preview).
constexpr std::size_t kJpegInputChunk = 1024 * 1024;

struct DeviceSource {
    jpeg_source_mgr base{};
    QIODevice* device = nullptr;
    std::vector<JOCTET> buffer;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<DeviceSource*>(info->src);
    const qint64 n = source->device->read(reinterpret_cast<char*>(source->buffer.data()),
                                          static_cast<qint64>(source->buffer.size()));
    if (n <= 0) {
        // A file cut short ends as libjpeg's own sources end it: with an
        // end-of-image marker, leaving the rest of the picture grey.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        source->base.bytes_in_buffer = 2;
    } else {
        source->base.bytes_in_buffer = static_cast<std::size_t>(n);
    }
    source->base.next_input_byte = source->buffer.data();
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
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

struct JpegErrors {
    jpeg_error_mgr base{};
    std::jmp_buf jump{};
};

[[noreturn]] void jpegFailed(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void jpegQuietly(j_common_ptr) {}

struct JpegDecoder {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    DeviceSource source;
};

// Nothing with a destructor lives between setjmp and longjmp; `image` is
// made before. False for a file libjpeg refuses or one whose colours it
// cannot give as RGB (CMYK), which Qt's reader then decodes.
bool decodeJpeg(JpegDecoder& decoder, int denominator, QImage& image) {
    jpeg_decompress_struct& info = decoder.info;
    info.err = jpeg_std_error(&decoder.errors.base);
    decoder.errors.base.error_exit = jpegFailed;
    decoder.errors.base.output_message = jpegQuietly;
    if (setjmp(decoder.errors.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &decoder.source.base;
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
        (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
         info.jpeg_color_space != JCS_RGB)) {
        return false;
    }
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(denominator);
    // The preview is scaled down again: the fast inverse DCT and the plain
    // upsampling lose nothing visible there.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_EXT_BGRX; // QImage's RGB32 in memory
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB32);
    if (image.isNull()) {
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

// The JPEG on `device` from its current position, decoded for `area`; a
// null image when libjpeg cannot decode it this way.
QImage decodeJpegForArea(QIODevice& device, const QSize& natural, const QSize& area) {
    JpegDecoder decoder;
    decoder.source.device = &device;
    decoder.source.buffer.resize(kJpegInputChunk);
    decoder.source.base.init_source = initSource;
    decoder.source.base.fill_input_buffer = fillInput;
    decoder.source.base.skip_input_data = skipInput;
    decoder.source.base.resync_to_restart = jpeg_resync_to_restart;
    decoder.source.base.term_source = termSource;
    QImage image;
    const bool decoded = decodeJpeg(decoder, JpegScaleDenominator(natural, area), image);
    jpeg_destroy_decompress(&decoder.info);
    if (!decoded || image.isNull()) {
        return {};
    }
    return image.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// `head` is the file's start, read before the decoder moves the device.
PreviewPicture decodeBitmap(QIODevice& device, const QByteArray& head, const QSize& area) {
    PreviewPicture picture;
    const qint64 start = device.pos();
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    picture.format = FormatFromDecoderKey(reader.format());
    const QSize natural = reader.size();
    if (picture.format == PictureFormat::Unknown || !natural.isValid() || natural.isEmpty()) {
        return {};
    }
    picture.width = static_cast<float>(natural.width());
    picture.height = static_cast<float>(natural.height());

    const bool stretched =
        PlacementFor(picture.width, picture.height, area) == Placement::Stretched;
    if (stretched && picture.format == PictureFormat::Jpeg) {
        if (QImage thumbnail = thumbnailFor(head, area); !thumbnail.isNull()) {
            picture.source = QRectF(QPointF(0, 0), QSizeF(thumbnail.size()));
            picture.image = std::move(thumbnail);
            picture.fromThumbnail = true;
            return picture;
        }
    }
    const qint64 cost = DecodeBytes(bytesOf(head), picture.format == PictureFormat::Jpeg, natural,
                                    stretched ? area : QSize());
    if (!WithinDecodeBudget(cost)) {
        return picture; // captions from the header, nothing drawn
    }
    // Stretching ignores the aspect ratio, so decoding straight at the
    // area's size draws the same picture.
    QImage image;
    if (stretched && picture.format == PictureFormat::Jpeg && !device.isSequential() &&
        device.seek(start)) {
        image = decodeJpegForArea(device, natural, area);
        if (image.isNull() && device.seek(start)) {
            // CMYK, or a file libjpeg refused: Qt's reader has its say,
            // afresh, since the first one's place in the file is lost.
            QImageReader again(&device, reader.format());
            again.setScaledSize(area);
            image = again.read();
        }
    } else {
        if (stretched) {
            reader.setScaledSize(area);
        }
        image = reader.read();
    }
    if (image.isNull()) {
        return {}; // a damaged file counts as no picture at all
    }
    picture.source = QRectF(QPointF(0, 0), QSizeF(image.size()));
    picture.image = std::move(image);
    return picture;
}

} // namespace

PreviewPicture ReadPreviewPicture(QIODevice& device, const QSize& area) {
    ++decodeCount;
    const QByteArray head = device.peek(kJpegHeaderProbeBytes);
    if (std::optional<MetafileHeader> header =
            ReadMetafileHeader(bytesOf(head.left(kHeaderProbeBytes)))) {
        PreviewPicture picture;
        picture.format = header->format;
        picture.width = static_cast<float>(header->width);
        picture.height = static_cast<float>(header->height);
        return picture;
    }
    return decodeBitmap(device, head, area);
}

PreviewFacts LoadPreviewFacts(const QString& path) {
    const int fd = OpenRegularFile(path);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
    PreviewFacts facts;
    if (const std::optional<MetafileHeader> header =
            ReadMetafileHeader(bytesOf(file.peek(kHeaderProbeBytes)))) {
        facts.format = header->format;
        facts.width = static_cast<float>(header->width);
        facts.height = static_cast<float>(header->height);
        return facts; // drawn by the metafile helper, never here
    }
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    facts.format = FormatFromDecoderKey(reader.format());
    const QSize natural = reader.size();
    if (facts.format == PictureFormat::Unknown || !natural.isValid() || natural.isEmpty()) {
        return {};
    }
    facts.width = static_cast<float>(natural.width());
    facts.height = static_cast<float>(natural.height());
    facts.slow = qint64(natural.width()) * natural.height() >= kSlowDecodePixels ||
                 file.size() >= kSlowDecodeFileBytes;
    return facts;
}

PreviewPicture LoadPreviewPicture(const QString& path, const QSize& area) {
    // Only a regular file is read: a pipe or a device would block the
    // window or never end.
    const int fd = OpenRegularFile(path);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        ++decodeCount;
        return {};
    }
    return ReadPreviewPicture(file, area); // the file closes here
}

Placement PlacementFor(float width, float height, const QSize& area) {
    if (area.width() - width > kEpsilon && area.height() - height > kEpsilon) {
        return Placement::Centred;
    }
    return Placement::Stretched;
}

QSize MetafileDrawSize(const PreviewPicture& picture, const QSize& area) {
    if (PlacementFor(picture.width, picture.height, area) == Placement::Centred) {
        return {static_cast<int>(std::ceil(picture.width)),
                static_cast<int>(std::ceil(picture.height))};
    }
    return area;
}

PreviewPicture WithMetafilePixels(PreviewPicture picture, const QSize& size,
                                  const QByteArray& pixels) {
    if (pixels.size() != qint64(size.width()) * size.height() * 4) {
        return picture;
    }
    picture.image = QImage(reinterpret_cast<const uchar*>(pixels.constData()), size.width(),
                           size.height(), QImage::Format_ARGB32_Premultiplied)
                        .copy();
    picture.source = QRectF(QPointF(0, 0), QSizeF(size));
    return picture;
}

Placement DrawPreview(QImage& target, const PreviewPicture& picture) {
    target.fill(Qt::white);
    if (picture.image.isNull()) {
        return Placement::Blank;
    }
    const QSize area = target.size();
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const Placement placement = PlacementFor(picture.width, picture.height, area);
    if (placement == Placement::Centred) {
        const QPointF origin((area.width() - picture.width) / 2.0,
                             (area.height() - picture.height) / 2.0);
        painter.drawImage(origin, picture.image);
    } else {
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(area)), picture.image, picture.source);
    }
    return placement;
}

int PreviewDecodeCount() {
    return decodeCount.load();
}

} // namespace melvaro::picker
