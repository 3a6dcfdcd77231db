#pragma once

#include <QByteArray>
#include <QString>

namespace melvaro::picker {

// The picture formats the preview names; anything else is unknown.
enum class PictureFormat { Bmp, Jpeg, Gif, Emf, Wmf, Tiff, Png, Icon, Unknown };

// "BMP", "JPEG", "GIF", "EMF", "WMF", "TIFF", "PNG", "ICO", or "未知".
QString PictureFormatName(PictureFormat format);

// The format of a decoder's format key ("jpeg", "png", ...); Unknown for
// every format the preview does not show.
PictureFormat FormatFromDecoderKey(const QByteArray& key);

} // namespace melvaro::picker
