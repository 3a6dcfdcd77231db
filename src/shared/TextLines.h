#pragma once

#include <QStringView>

namespace melvaro {

// The length, in UTF-16 units, of the longest line of text, lines ending
// where a text box starts a new paragraph: "\n", "\r" ("\r\n" as one) and
// U+2029. A box lays out a paragraph whole, so its longest one sets what a
// change or a repaint costs.
qsizetype LongestLine(QStringView text);

} // namespace melvaro
