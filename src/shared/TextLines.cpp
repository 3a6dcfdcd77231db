/*
 * Finds the longest line in one pass, measuring from the start of each line to the break that ends
 * it.
 */
#include "shared/TextLines.h"

#include <algorithm>

namespace melvaro {

qsizetype LongestLine(QStringView text) {
    qsizetype longest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\r' || c == u'\u2029') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    // The last line has no break after it and is measured only here: "ab\ncde" gives 3 through
    // this step.
    return std::max(longest, text.size() - start);
}

} // namespace melvaro
