/*
 * Turns the raw bytes of an update record into a decision and the texts of its message boxes.
 * DecideUpdate leads: it cuts the body at the first NUL, splits the same text twice, on slashes
 * for the version and on backslashes for address and notes, then builds the box to show. Raw bytes
 * serve for comparing and for checking the address, decoded text only for display. No function
 * here keeps state between calls, so a worker thread can run them without locking.
 */
#include "update/UpdateRecord.h"

#include "shared/UntrustedText.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>

namespace melvaro::update {

namespace {

// How far the scan moves past a byte with its high bit set: two bytes for code-page text, one for
// UTF-8.
enum class Stepping { DoubleByte, Byte };

// start marks where the current piece begins, pos where the scan stands. With "///", the text
// "a//////b" matches at 1 and 4 and gives "a", an empty piece and "b".
QList<QByteArray> Split(const QByteArray& text, const QByteArray& separator, Stepping stepping) {
    if (text.isEmpty()) {
        return {};
    }
    if (separator.isEmpty()) {
        return {text};
    }
    QList<QByteArray> pieces;
    const qsizetype size = text.size();
    const qsizetype sepSize = separator.size();
    qsizetype start = 0;
    qsizetype pos = 0;
    // The second condition keeps sliced() within the text; a rest shorter than the separator goes
    // into the last piece.
    while (pos < size && size - pos >= sepSize) {
        if (QByteArrayView(text).sliced(pos, sepSize) == separator) {
            pieces.append(text.sliced(start, pos - start));
            pos += sepSize;
            start = pos;
            continue;
        }
        // In code page 936 the second byte of a character can be 0x5C, the backslash. Stepping
        // over both bytes keeps it from being taken for the start of a separator.
        if (stepping == Stepping::DoubleByte && (static_cast<unsigned char>(text[pos]) & 0x80)) {
            if (pos + 1 >= size) {
                // start stays where it was, so the lone byte is still part of the last piece.
                break; // a lead byte without its trail byte ends the text
            }
            pos += 2;
        } else {
            ++pos;
        }
    }
    if (start < size) {
        pieces.append(text.sliced(start));
    }
    return pieces;
}

bool IsValidUtf8(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object that works only when it is turned into a QString. Without
    // this variable hasError() would have nothing to report.
    const QString decoded = utf8.decode(bytes); // the decoding runs here
    return !utf8.hasError();
}

bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// Where a cut at position keeps surrogate pairs whole.
qsizetype WholeCharacters(QStringView text, qsizetype position) {
    // With a surrogate pair at 59 and 60, a cut at 60 would part it, so it moves to 59 and the
    // pair starts the next line.
    if (position > 0 && position < text.size() && text[position].isLowSurrogate()) {
        return position - 1;
    }
    return position;
}

} // namespace

QList<QByteArray> SplitText(const QByteArray& text, const QByteArray& separator) {
    return Split(text, separator, Stepping::DoubleByte);
}

QList<QByteArray> SplitRecord(const QByteArray& text, const QByteArray& separator) {
    // In UTF-8 no byte of a multi-byte character is below 0x80, so an ASCII
    // separator found byte by byte always stands between characters.
    const bool utf8 = !IsAscii(text) && IsValidUtf8(text);
    // The character 中 followed by "///" is E4 B8 AD 2F 2F 2F in UTF-8. Double-byte steps would
    // take E4 B8, then AD 2F, and leave two slashes that match nothing. For pure ASCII both
    // steppings give the same result.
    return Split(text, separator, utf8 ? Stepping::Byte : Stepping::DoubleByte);
}

// A line of 130 characters at width 60 becomes lines of 60, 60 and 10. The "…" is added after the
// limits are applied, so a cut text can be one character longer than maxChars.
QString FitForBox(const QString& text, int maxLines, int maxChars, int width) {
    QStringList lines;
    bool cut = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        // The body runs at least once, so an empty line is kept and counts towards maxLines.
        do {
            // Tested before a line is added: text that fills exactly maxLines lines is not marked
            // as cut.
            if (lines.size() == maxLines) {
                cut = true;
                break;
            }
            const qsizetype take = line.size() > width ? WholeCharacters(line, width) : line.size();
            lines.append(line.first(take).toString());
            line = line.sliced(take);
        } while (!line.isEmpty());
        if (cut) {
            break;
        }
    }
    QString fitted = lines.join(u'\n');
    // The line breaks, including those added above, count towards maxChars.
    if (fitted.size() > maxChars) {
        fitted.truncate(WholeCharacters(fitted, maxChars));
        cut = true;
    }
    return cut ? fitted + QStringLiteral("…") : fitted;
}

UpdateMessage InvalidAddressMessage() {
    return {QStringLiteral("更新地址无效，请访问官网下载。"), QStringLiteral("提示"),
            MessageButtons::Ok};
}

UpdateMessage OpenFailedMessage(const QString& address) {
    // Only the display is shortened; the caller has already put the full address on the clipboard.
    // The limit is 720 characters with line breaks, so an address of up to 709 characters, in 12
    // lines with 11 breaks, is shown whole.
    return {QStringLiteral("无法打开下载页面，下载地址已复制到剪贴板，请粘贴到浏览器中打开：\n") +
                FitForBox(address, 12, 12 * kBoxLineWidth, kBoxLineWidth),
            QStringLiteral("提示"), MessageButtons::Ok};
}

QString DecodeRecordText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // UTF-8 is tried first because its errors are telling, while GB18030 would turn many UTF-8
    // texts into wrong characters without complaint.
    if (utf8.hasError()) {
        QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
        // Without ICU there is no GB18030: at least keep ASCII readable.
        text = gb18030.isValid() ? gb18030.decode(bytes) : QString::fromLatin1(bytes);
    }
    return WithoutFormatCharacters(text);
}

namespace {

std::optional<QUrl> DownloadUrl(const QByteArray& bytes) {
    if (bytes.size() > kMaxDownloadAddressBytes || !IsValidUtf8(bytes)) {
        return std::nullopt;
    }
    const QUrl url(QString::fromUtf8(bytes), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    // "http://www.maker@evil.host/" goes to evil.host: user info in a
    // download address only serves to mislead whoever reads it.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@'))) {
        return std::nullopt;
    }
    return url;
}

} // namespace

UpdateDecision DecideUpdate(const QByteArray& currentVersion, const QByteArray& body) {
    const qsizetype nul = body.indexOf('\0');
    const QByteArray text = nul < 0 ? body : body.left(nul);

    UpdateDecision decision;
    const QList<QByteArray> fields = SplitRecord(text, QByteArrayLiteral("///"));
    // An empty version is no version: nothing to compare or to offer.
    if (fields.size() < 2 || fields[1].isEmpty()) {
        // kind keeps its default, NoInformation. The empty body passed for a failed download ends
        // here as well, since it splits into no fields.
        decision.message = {QStringLiteral("无法获取更新信息，请检查网络后重试。"),
                            QStringLiteral("提示"), MessageButtons::Ok};
        return decision;
    }
    const QList<QByteArray> pieces = SplitRecord(text, QByteArrayLiteral("\\\\\\"));
    decision.latestVersion = fields[1];
    decision.latestVersionText = DecodeRecordText(decision.latestVersion);
    // value() gives an empty array for a missing piece, where an index would run past the list. A
    // record without an address still makes an offer, with downloadUrl unset.
    decision.address = pieces.value(1);
    decision.notes = pieces.value(2);
    decision.notesText = DecodeRecordText(decision.notes);

    // Only equality is tested, with no notion of newer: a lower version on the server also leads
    // to an offer.
    if (decision.latestVersion == currentVersion) {
        decision.kind = UpdateDecision::Kind::UpToDate;
        decision.message = {QStringLiteral("当前为Melvaro音乐的最新版本，无需更新！"),
                            QStringLiteral("提示"), MessageButtons::Ok};
        return decision;
    }
    decision.kind = UpdateDecision::Kind::Offer;
    decision.message = {
        QStringLiteral("当前Melvaro音乐的版本为：") + DecodeRecordText(currentVersion) +
            QStringLiteral("\r\n当前服务器最新的版本为：") +
            FitForBox(decision.latestVersionText, kVersionMaxLines, kVersionMaxChars,
                      kBoxLineWidth) +
            QStringLiteral("\r\n本次更新内容:") +
            FitForBox(decision.notesText, kNotesMaxLines, kNotesMaxChars, kBoxLineWidth),
        QStringLiteral("Melvaro音乐更新提示"), MessageButtons::YesNo};
    decision.downloadUrl = DownloadUrl(decision.address);
    return decision;
}

} // namespace melvaro::update
