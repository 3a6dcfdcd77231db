#pragma once

#include <QString>
#include <QStringView>
#include <chrono>

namespace melvaro::browser {

// A page's console message as one line of the standard error: a prefix that
// names the page's host, then the message cut to kConsoleChars characters
// with line breaks, escape sequences and other control or format characters
// written out (\n, \x1b, \u202e), so a page can neither forge a line of its
// own nor drive the terminal.
inline constexpr int kConsoleChars = 400;
QString ConsoleLine(QStringView level, const QString& host, int lineNumber, const QString& message);

// The escaping of ConsoleLine, at most maxChars characters of text (an
// ellipsis marks a cut).
QString EscapedForTerminal(const QString& text, int maxChars);

// How many console lines a page may write: a burst, then a steady few per
// second; what is refused is counted, so the next line written can say so.
class ConsoleRate {
public:
    using Clock = std::chrono::steady_clock;
    explicit ConsoleRate(int perSecond = 10, int burst = 40);

    bool admit(Clock::time_point now);
    // The messages refused since the last call.
    int takeDropped();

private:
    int perSecond_;
    int burst_;
    double tokens_;
    Clock::time_point last_{};
    bool started_ = false;
    int dropped_ = 0;
};

} // namespace melvaro::browser
