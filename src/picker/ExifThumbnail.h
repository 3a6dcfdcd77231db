#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace melvaro::picker {

// A camera photo stretched over the area is drawn from its EXIF thumbnail
// when that is, upright, at least as large as the area in both directions:
// decoding a few kilobytes instead of megapixels. `head` is the file's start
// (its EXIF block comes right after the start marker); the thumbnail is
// decoded within the budget like any picture and turned upright as the EXIF
// orientation says. A null image when there is no such thumbnail.
QImage ExifThumbnailFor(const QByteArray& head, const QSize& area);

} // namespace melvaro::picker
