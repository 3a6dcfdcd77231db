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
#include <cstdint>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>
#include <unistd.h>
#include <vector>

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

// `head` is the file's start, read before the decoder moves the device.
PreviewPicture decodeBitmap(QIODevice& device, const QByteArray& head, const QSize& area) {
    PreviewPicture picture;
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
    if (stretched) {
        // Stretching ignores the aspect ratio, so decoding straight at the
        // area's size draws the same picture.
        reader.setScaledSize(area);
    }
    QImage image = reader.read();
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
