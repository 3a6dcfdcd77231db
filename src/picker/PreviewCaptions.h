#pragma once

#include <QString>
#include <cstdint>

// The texts of the preview panel's four value labels.
namespace melvaro::picker {

// The file size in KB, or in MB above one megabyte, to one decimal place
// without trailing zeros: "0 KB", "1.5 KB", "1024 KB", "1 MB", "3.2 MB".
QString SizeCaption(std::int64_t bytes);

// The picture type: the format name followed by " 图片".
QString TypeCaption(const QString& formatName);

// A width or height: up to six significant digits followed by " 像素".
QString PixelCaption(float pixels);

// value rounded to one decimal place, halves away from zero; exposed for the
// tests of the rounding rule.
double RoundToTenth(double value);

} // namespace melvaro::picker
