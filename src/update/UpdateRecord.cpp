#include "update/UpdateRecord.h"

#include <QStringDecoder>

namespace melvaro::update {

QList<QByteArray> SplitText(const QByteArray& text, const QByteArray& separator) {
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
    while (pos < size && size - pos >= sepSize) {
        if (QByteArrayView(text).sliced(pos, sepSize) == separator) {
            pieces.append(text.sliced(start, pos - start));
            pos += sepSize;
            start = pos;
            continue;
        }
        if (static_cast<unsigned char>(text[pos]) & 0x80) {
            if (pos + 1 >= size) {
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

UpdateMessage InvalidAddressMessage() {
    return {QStringLiteral("更新地址无效，请访问官网下载。"), QStringLiteral("提示"),
            MessageButtons::Ok};
}

QString DecodeRecordText(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
    if (!gb18030.isValid()) {
        return QString::fromLatin1(bytes); // no ICU: at least keep ASCII readable
    }
    return gb18030.decode(bytes);
}

namespace {

std::optional<QUrl> DownloadUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

UpdateDecision DecideUpdate(const QByteArray& currentVersion, const QByteArray& body) {
    const qsizetype nul = body.indexOf('\0');
    const QByteArray text = nul < 0 ? body : body.left(nul);

    UpdateDecision decision;
    const QList<QByteArray> fields = SplitText(text, QByteArrayLiteral("///"));
    if (fields.size() < 2) {
        decision.message = {QStringLiteral("无法获取更新信息，请检查网络后重试。"),
                            QStringLiteral("提示"), MessageButtons::Ok};
        return decision;
    }
    const QList<QByteArray> pieces = SplitText(text, QByteArrayLiteral("\\\\\\"));
    decision.latestVersion = fields[1];
    decision.latestVersionText = DecodeRecordText(decision.latestVersion);
    decision.address = pieces.value(1);
    decision.notes = pieces.value(2);
    decision.notesText = DecodeRecordText(decision.notes);

    if (decision.latestVersion == currentVersion) {
        decision.kind = UpdateDecision::Kind::UpToDate;
        decision.message = {QStringLiteral("当前为Melvaro音乐的最新版本，无需更新！"),
                            QStringLiteral("提示"), MessageButtons::Ok};
        return decision;
    }
    decision.kind = UpdateDecision::Kind::Offer;
    decision.message = {
        QStringLiteral("当前Melvaro音乐的版本为：") + DecodeRecordText(currentVersion) +
            QStringLiteral("\r\n当前服务器最新的版本为：") + decision.latestVersionText +
            QStringLiteral("\r\n本次更新内容:") + decision.notesText,
        QStringLiteral("Melvaro音乐更新提示"), MessageButtons::YesNo};
    decision.downloadUrl = DownloadUrl(DecodeRecordText(decision.address));
    return decision;
}

} // namespace melvaro::update
