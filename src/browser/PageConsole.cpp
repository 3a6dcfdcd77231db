/*
 * Turns page console messages into single escaped lines for the terminal and limits how many get
 * through. ConsoleLine passes both the host and the message through EscapedForTerminal, which
 * walks the text by code point. ConsoleRate is a token bucket: admit() judges one line at the time
 * it is given and counts a refusal, and takeDropped() hands that count out and clears it.
 */
#include "browser/PageConsole.h"

#include <algorithm>
#include <utility>

namespace melvaro::browser {

namespace {

void appendHex(QString& out, char prefix, char32_t code, int digits) {
    out += QLatin1Char('\\');
    out += QLatin1Char(prefix);
    out += QString::number(uint(code), 16).rightJustified(digits, QLatin1Char('0'));
}

bool needsEscape(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
           category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned;
}

} // namespace

QString EscapedForTerminal(const QString& text, int maxChars) {
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxChars) + 8);
    int taken = 0;
    // The limit counts code points read, not characters written: a surrogate pair counts as one,
    // and so does an escape such as \x1b, so the result can be longer than maxChars.
    for (qsizetype i = 0; i < text.size(); ++taken) {
        if (taken >= maxChars) {
            out += QChar(0x2026);
            break;
        }
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        i += width;
        switch (c) {
        case U'\n':
            out += QStringLiteral("\\n");
            continue;
        case U'\r':
            out += QStringLiteral("\\r");
            continue;
        case U'\t':
            out += QStringLiteral("\\t");
            continue;
        case U'\\':
            out += QStringLiteral("\\\\"); // so an escape the page wrote reads as its text
            continue;
        default:
            break;
        }
        if (c < 0x80 && c >= 0x20 && c != 0x7f) {
            out += QChar(char16_t(c));
        } else if (c < 0x100 && needsEscape(c)) {
            appendHex(out, 'x', c, 2);
        } else if (needsEscape(c)) {
            appendHex(out, 'u', c, 4);
        } else {
            out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

QString ConsoleLine(QStringView level, const QString& host, int lineNumber,
                    const QString& message) {
    return QStringLiteral("melvaro: page %1 console.%2 (line %3): %4")
        .arg(EscapedForTerminal(host, 100), level.toString(), QString::number(lineNumber),
             EscapedForTerminal(message, kConsoleChars));
}

ConsoleRate::ConsoleRate(int perSecond, int burst)
    : perSecond_(perSecond), burst_(burst), tokens_(burst) {}

// With 10 per second and a burst of 40, forty calls at one instant pass and the next is refused;
// half a second later five more pass. Refill never lifts the bucket above the burst, and a time
// earlier than the last one adds nothing.
bool ConsoleRate::admit(Clock::time_point now) {
    if (started_) {
        const double seconds = std::chrono::duration<double>(now - last_).count();
        tokens_ = std::min<double>(burst_, tokens_ + std::max(0.0, seconds) * perSecond_);
    }
    started_ = true;
    last_ = now;
    if (tokens_ >= 1.0) {
        tokens_ -= 1.0;
        return true;
    }
    ++dropped_;
    return false;
}

int ConsoleRate::takeDropped() {
    return std::exchange(dropped_, 0);
}

} // namespace melvaro::browser
