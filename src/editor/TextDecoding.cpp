#include "editor/TextDecoding.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <algorithm>
#include <optional>

namespace melvaro::editor {

namespace {

QString beforeNul(QString text) {
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) {
        text.truncate(nul);
    }
    return text;
}

QString decode(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // Stateless: an incomplete sequence at the end becomes a replacement
    // character instead of being held back for more input.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return beforeNul(decoder(bytes));
}

// How far into the text its first line is looked for.
constexpr qsizetype kFirstLineWindow = 1024;

// UTF-16 without a byte-order mark, recognised when its first line has a zero
// at every other byte: a Latin line in UTF-16 has one in each of its
// characters, which no UTF-8 or GB18030 text has.
std::optional<QStringConverter::Encoding> sniffUtf16(QByteArrayView bytes) {
    const QByteArrayView window = bytes.first(std::min(bytes.size(), kFirstLineWindow));
    int zeroAt = -1; // 0: big-endian, 1: little-endian
    qsizetype pairs = 0;
    for (qsizetype i = 0; i + 1 < window.size(); i += 2) {
        const bool evenZero = window[i] == '\0';
        const bool oddZero = window[i + 1] == '\0';
        if (evenZero && oddZero) {
            break; // a zero character: the text ends here
        }
        if (evenZero == oddZero) {
            return std::nullopt;
        }
        const int side = oddZero ? 1 : 0;
        if (zeroAt >= 0 && side != zeroAt) {
            return std::nullopt;
        }
        zeroAt = side;
        ++pairs;
        if (window[i + 1 - side] == '\n') {
            break;
        }
    }
    // One character is too little to tell.
    if (pairs < 2) {
        return std::nullopt;
    }
    return zeroAt == 1 ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

} // namespace

QString DecodeImportedText(const QByteArray& bytes) {
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        return decode(QStringConverter::Utf8, view.sliced(3));
    }
    if (view.startsWith("\xFF\xFE")) {
        return decode(QStringConverter::Utf16LE, view.sliced(2));
    }
    if (view.startsWith("\xFE\xFF")) {
        return decode(QStringConverter::Utf16BE, view.sliced(2));
    }
    if (const auto utf16 = sniffUtf16(view)) {
        return decode(*utf16, view);
    }

    const qsizetype nul = view.indexOf('\0');
    const QByteArrayView text = nul >= 0 ? view.first(nul) : view;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = utf8(text);
    if (!utf8.hasError()) {
        return decoded;
    }
    QStringDecoder gb18030("GB18030", QStringConverter::Flag::Stateless);
    if (gb18030.isValid()) {
        decoded = gb18030(text);
    }
    return decoded;
}

} // namespace melvaro::editor
