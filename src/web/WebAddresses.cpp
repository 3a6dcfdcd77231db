#include "web/WebAddresses.h"

#include <QByteArray>
#include <QStringEncoder>
#include <QStringList>

namespace melvaro::web {

QString HttpAddress(const QString& host, const char* pathAndQuery) {
    return QStringLiteral("http://") + host + QString::fromUtf8(pathAndQuery);
}

// Encodes the text to bytes first, then escapes them: 中 becomes the bytes D6 D0 and so "%D6%D0".
// Without a GB18030 codec the UTF-8 form "%E4%B8%AD" is sent instead.
QString EncodeQueryValue(const QString& text) {
    // The lyrics service reads its query as code page 936; GB18030 is its
    // superset and has a form for every character, so nothing is lost.
    QStringEncoder gb18030("GB18030", QStringEncoder::Flag::Stateless);
    const QByteArray bytes = gb18030.isValid() ? QByteArray(gb18030.encode(text)) : text.toUtf8();
    // toPercentEncoding keeps exactly the unreserved set of RFC 3986.
    return QString::fromLatin1(bytes.toPercentEncoding());
}

QString LyricsSearchAddress(const Settings& s, const QString& content) {
    return HttpAddress(s.lyricsHost,
                       "/m?f=ms&rf=top-oldsong&tn=baidump3lyric&ct=150994944&lf=&rn=10&word=") +
           EncodeQueryValue(content);
}

QString AboutText(const Settings& s, const QString& version) {
    const QStringList lines{
        QStringLiteral("Melvaro音乐&Melvaro Music3 版本：") + version,
        QString(),
        QStringLiteral("Melvaro俱乐部官网：") + HttpAddress(s.makerHost, "/"),
        QStringLiteral("Melvaro音乐用户QQ群：") + s.groupNumber,
        QStringLiteral("Melvaro音乐邮箱：") + s.contactEmail,
        QStringLiteral("感谢各位用户的支持与喜爱"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString AboutTitle() {
    return QStringLiteral("关于Melvaro音乐&Melvaro Music3");
}

} // namespace melvaro::web
