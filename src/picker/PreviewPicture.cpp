#include "picker/PreviewPicture.h"

#include "picker/MetafileHeader.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace melvaro::picker {

namespace {

// Enough for the largest header record a real metafile starts with.
constexpr qint64 kHeaderProbeBytes = 4096;
constexpr double kEpsilon = 0.0000001;

std::atomic<int> decodeCount{0};

// The JPEG reader decodes at 1/2, 1/4 or 1/8 of the size when asked for a
// smaller picture; the pixels it holds while doing so.
qint64 jpegDecodePixels(const QSize& natural, const QSize& wanted) {
    int denominator = std::min(natural.width() / std::max(1, wanted.width()),
                               natural.height() / std::max(1, wanted.height()));
    int scale = 1;
    while (scale * 2 <= std::min(denominator, 8)) {
        scale *= 2;
    }
    const qint64 w = (natural.width() + scale - 1) / scale;
    const qint64 h = (natural.height() + scale - 1) / scale;
    return w * h;
}

bool withinBudget(qint64 pixels) {
    return pixels > 0 && pixels * 4 <= kDecodeBudgetBytes;
}

std::optional<MetafileHeader> probeMetafile(QIODevice& device) {
    const QByteArray head = device.peek(kHeaderProbeBytes);
    return ReadMetafileHeader(std::span(reinterpret_cast<const std::uint8_t*>(head.constData()),
                                        static_cast<std::size_t>(head.size())));
}

PreviewPicture decodeBitmap(QIODevice& device, const QSize& area) {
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
    qint64 pixels = qint64(natural.width()) * natural.height();
    if (stretched && picture.format == PictureFormat::Jpeg) {
        pixels = jpegDecodePixels(natural, area);
    }
    if (!withinBudget(pixels)) {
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
    if (std::optional<MetafileHeader> header = probeMetafile(device)) {
        PreviewPicture picture;
        picture.format = header->format;
        picture.width = static_cast<float>(header->width);
        picture.height = static_cast<float>(header->height);
        return picture;
    }
    return decodeBitmap(device, area);
}

PreviewPicture LoadPreviewPicture(const QString& path, const QSize& area) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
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
