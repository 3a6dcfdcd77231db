#pragma once

#include "picker/PictureFormat.h"

#include <QIODevice>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

namespace melvaro::picker {

// What the preview found in one file: the format, the pixel size its
// captions show (a metafile's header bounds), and the pixels to draw.
struct PreviewPicture {
    PictureFormat format = PictureFormat::Unknown;
    float width = 0;
    float height = 0;
    QImage image;               // null when nothing can be drawn
    QRectF source;              // the part of image to draw
    bool fromThumbnail = false; // drawn from a camera JPEG's EXIF thumbnail
};

// Reads the picture from the device for a preview area of the given size.
// A picture that will be stretched over the area is decoded at the area's
// size where the format allows it (JPEG decodes at a fraction of its size),
// so a large photo previews quickly; a camera JPEG whose EXIF thumbnail is,
// upright, at least as large as the area is drawn from that. A picture whose decode would hold more
// than the decode budget (for a progressive JPEG, its whole coefficient
// buffer) shows its captions over a white area. Formats other than BMP, JPEG, GIF,
// TIFF, PNG and ICO, metafiles recognised by their header, are not decoded.
PreviewPicture ReadPreviewPicture(QIODevice& device, const QSize& area);
PreviewPicture LoadPreviewPicture(const QString& path, const QSize& area);

// What a file's header says, read without decoding it: what the captions
// show, and whether decoding it for the preview takes long enough to be
// done off the window's thread (many pixels, or a large compressed file,
// whose entropy decoding alone takes tens of milliseconds).
struct PreviewFacts {
    PictureFormat format = PictureFormat::Unknown;
    float width = 0;
    float height = 0;
    bool slow = false;
};
inline constexpr qint64 kSlowDecodePixels = 4'000'000;
inline constexpr qint64 kSlowDecodeFileBytes = 2LL * 1024 * 1024;
PreviewFacts LoadPreviewFacts(const QString& path);

// How a picture lands on the preview area.
enum class Placement { Blank, Centred, Stretched };

// The preview rule: a picture smaller than the area in both directions is
// centred at its natural size, any other is stretched over the whole area
// without keeping its aspect ratio.
Placement PlacementFor(float width, float height, const QSize& area);

// The size a metafile is drawn at for the area: its bounds when it is
// centred at its natural size, the area when it is stretched over it.
QSize MetafileDrawSize(const PreviewPicture& picture, const QSize& area);

// The picture with the pixels its metafile was drawn to (premultiplied
// ARGB32 of `size`, the whole of which is shown).
PreviewPicture WithMetafilePixels(PreviewPicture picture, const QSize& size,
                                  const QByteArray& pixels);

// Clears target to white and draws the picture on it; the placement used.
Placement DrawPreview(QImage& target, const PreviewPicture& picture);

// How many files the preview has decoded since the process started.
int PreviewDecodeCount();

} // namespace melvaro::picker
