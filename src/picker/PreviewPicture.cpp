#include "picker/PreviewPicture.h"

#include "picker/ExifThumbnail.h"
#include "picker/MetafileHeader.h"
#include "picker/ScaledJpeg.h"
#include "shared/DecodeBudget.h"
#include "shared/PngReader.h"
#include "shared/RegularFile.h"
#include "shared/TiffMessages.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <unistd.h>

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

// A PNG is read by libpng directly, whose complaints about a damaged file
// go to the debug output; Qt's reader would leave them on the standard error.
PreviewPicture decodePng(QIODevice& device, const QSize& area) {
    PreviewPicture picture;
    PngReader reader(device);
    const QSize natural = reader.size();
    if (!natural.isValid()) {
        return {};
    }
    picture.format = PictureFormat::Png;
    picture.width = static_cast<float>(natural.width());
    picture.height = static_cast<float>(natural.height());
    if (!WithinDecodeBudget(DecodeBytes({}, false, natural, QSize()))) {
        return picture; // captions from the header, nothing drawn
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {}; // a damaged file counts as no picture at all
    }
    // Scaled afterwards, as Qt's reader scales a PNG for a requested size.
    if (PlacementFor(picture.width, picture.height, area) == Placement::Stretched) {
        image = image.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    picture.source = QRectF(QPointF(0, 0), QSizeF(image.size()));
    picture.image = std::move(image);
    return picture;
}

// `head` is the file's start, read before the decoder moves the device.
PreviewPicture decodeBitmap(QIODevice& device, const QByteArray& head, const QSize& area) {
    if (IsPng(bytesOf(head))) {
        return decodePng(device, area);
    }
    RouteTiffMessages();
    PreviewPicture picture;
    const qint64 start = device.pos();
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    picture.format = FormatFromDecoderKey(reader.format());
    // Before the size: an SVG's size is known only once it is parsed whole.
    if (picture.format == PictureFormat::Unknown) {
        return {};
    }
    const QSize natural = reader.size();
    if (!natural.isValid() || natural.isEmpty()) {
        return {};
    }
    picture.width = static_cast<float>(natural.width());
    picture.height = static_cast<float>(natural.height());

    const bool stretched =
        PlacementFor(picture.width, picture.height, area) == Placement::Stretched;
    if (stretched && picture.format == PictureFormat::Jpeg) {
        if (QImage thumbnail = ExifThumbnailFor(head, area); !thumbnail.isNull()) {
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
        image = DecodeJpegForArea(device, natural, area);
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
    QSize natural;
    if (IsPng(bytesOf(file.peek(8)))) {
        facts.format = PictureFormat::Png;
        natural = PngReader(file).size();
    } else {
        RouteTiffMessages();
        QImageReader reader(&file);
        reader.setDecideFormatFromContent(true);
        facts.format = FormatFromDecoderKey(reader.format());
        if (facts.format == PictureFormat::Unknown) {
            return {}; // unparsed: an SVG tells its size only once read whole
        }
        natural = reader.size();
    }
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
    if (static_cast<float>(area.width()) - width > kEpsilon &&
        static_cast<float>(area.height()) - height > kEpsilon) {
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
        const QPointF origin((static_cast<float>(area.width()) - picture.width) / 2.0,
                             (static_cast<float>(area.height()) - picture.height) / 2.0);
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
