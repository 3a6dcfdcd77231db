/*
 * Converts between picture formats, their display names and the image reader's keys by searching
 * one small table from the top. Both lookups fall back to an unknown value when no row matches.
 */
#include "picker/PictureFormat.h"

#include <array>

namespace melvaro::picker {

namespace {

struct FormatRow {
    PictureFormat format;
    const char* name;
    const char* decoderKey; // the image reader's format key; none for metafiles
};

// In the order the names are looked up.
constexpr std::array<FormatRow, 8> kFormats{{
    {PictureFormat::Bmp, "BMP", "bmp"},
    {PictureFormat::Jpeg, "JPEG", "jpeg"},
    {PictureFormat::Gif, "GIF", "gif"},
    {PictureFormat::Emf, "EMF", nullptr},
    {PictureFormat::Wmf, "WMF", nullptr},
    {PictureFormat::Tiff, "TIFF", "tiff"},
    {PictureFormat::Png, "PNG", "png"},
    {PictureFormat::Icon, "ICO", "ico"},
}};

} // namespace

QString PictureFormatName(PictureFormat format) {
    for (const FormatRow& row : kFormats) {
        if (row.format == format) {
            return QString::fromLatin1(row.name);
        }
    }
    return QStringLiteral("未知");
}

PictureFormat FormatFromDecoderKey(const QByteArray& key) {
    for (const FormatRow& row : kFormats) {
        // Qt treats an empty byte array as equal to a null string, so without the null check an
        // empty key would come back as Emf.
        if (row.decoderKey != nullptr && key == row.decoderKey) {
            return row.format;
        }
    }
    return PictureFormat::Unknown;
}

} // namespace melvaro::picker
