#include "browser/PageTexts.h"

#include "shared/UntrustedText.h"

namespace melvaro::browser {

namespace {

constexpr int kTitleChars = 60;
constexpr int kAddressChars = 80;

} // namespace

QString HostLabel(const QUrl& url) {
    if (url.host().isEmpty()) {
        return PageTextForDisplay(url.toDisplayString(), kAddressChars, 1);
    }
    QString label = url.host(QUrl::FullyDecoded);
    if (url.port() != -1) {
        label += QLatin1Char(':') + QString::number(url.port());
    }
    return label;
}

QString PopupWindowTitle(const QString& pageTitle, const QUrl& url) {
    QString host = HostLabel(url);
    const QString title = PageTextForDisplay(pageTitle, kTitleChars, 1).trimmed();
    // Before the page names itself the engine reports its address as title.
    if (title.isEmpty() || QUrl(pageTitle) == url || title == host) {
        return host;
    }
    return title + QStringLiteral(" - ") + host;
}

QString PageTextForDisplay(const QString& pageText, int maxChars, int maxLines) {
    // Direction overrides and the like could make a host read backwards.
    const QString text = WithoutFormatCharacters(pageText);
    QString out;
    out.reserve(qMin(text.size(), qsizetype(maxChars) + 1));
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The check comes before the next character is added, so a text of exactly maxChars stays
        // whole. With a limit of 3, "abcd" becomes "abc" and an ellipsis, which comes on top of
        // the limit.
        if (out.size() >= maxChars) {
            out += QChar(0x2026);
            break;
        }
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            continue; // "\r\n" is one line break
        }
        const bool lineBreak = c == QLatin1Char('\n') || c == QLatin1Char('\r');
        // With two lines allowed, "a\nb\nc" ends as "a\nb" and an ellipsis. With one line, no
        // break cuts the text: it becomes "a b c".
        if (lineBreak && lines < maxLines) {
            out += QLatin1Char('\n');
            ++lines;
        } else if (lineBreak && maxLines > 1) {
            out += QChar(0x2026);
            break;
        } else if (lineBreak || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                   c == QChar::ParagraphSeparator) {
            out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace melvaro::browser
