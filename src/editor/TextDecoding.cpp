#include "editor/TextDecoding.h"

#include <QByteArrayView>
#include <QStringDecoder>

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
