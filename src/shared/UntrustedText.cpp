/*
 * Copies text one code point at a time and leaves out the format characters.
 */
#include "shared/UntrustedText.h"

#include <QChar>

namespace melvaro {

QString WithoutFormatCharacters(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        qsizetype length = 1;
        char32_t codePoint = c.unicode();
        // A surrogate without its partner is treated as one unit; its category is surrogate, not
        // format, so it is copied as it stands.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, text[i + 1]);
            length = 2;
        }
        if (QChar::category(codePoint) != QChar::Other_Format) {
            out.append(text.sliced(i, length));
        }
        i += length;
    }
    return out;
}

} // namespace melvaro
