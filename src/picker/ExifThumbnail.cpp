#include "picker/ExifThumbnail.h"

#include "shared/DecodeBudget.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

namespace melvaro::picker {

namespace {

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

} // namespace

QImage ExifThumbnailFor(const QByteArray& head, const QSize& area) {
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
    const std::span<const std::uint8_t> thumbnail(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    if (size.width() < area.width() || size.height() < area.height() ||
        !WithinDecodeBudget(DecodeBytes(thumbnail, true, reader.size(), QSize()))) {
        return {};
    }
    const QImage image = reader.read();
    return image.isNull() ? QImage() : upright(image, exif.orientation);
}

} // namespace melvaro::picker
