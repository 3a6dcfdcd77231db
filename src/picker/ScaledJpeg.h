#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>

namespace melvaro::picker {

// The JPEG on `device` from its current position, of `natural` size,
// decoded for a preview stretched over `area`: by libjpeg directly, at the
// largest of 1/2, 1/4 or 1/8 of its size that still covers the area, then
// scaled to the area. A null image when libjpeg cannot decode it this way
// (CMYK, or a file it refuses), and the device's position is then lost.
QImage DecodeJpegForArea(QIODevice& device, const QSize& natural, const QSize& area);

} // namespace melvaro::picker
