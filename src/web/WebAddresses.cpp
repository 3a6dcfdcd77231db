/*
 * Builds the web addresses and the about text from the hosts and contact data in the settings.
 * Nothing is fetched or cached: each call puts its result together anew from the settings passed
 * in.
 */
#include "web/WebAddresses.h"

#include <QByteArray>
#include <QStringEncoder>
#include <QStringList>

namespace melvaro::web {

namespace {

// Joins the parts as they are, without escaping. The path must therefore start with a slash and
// already be encoded; left out, the address ends with the host.
QString http(const QString& host, const char* pathAndQuery = "") {
    return QStringLiteral("http://") + host + QString::fromUtf8(pathAndQuery);
}

} // namespace

std::vector<CatalogueEntry> Catalogue(const Settings& s) {
    return {
        {QStringLiteral("启用酷狗音乐网页版"), http(s.kugouHost, "/hao123.html")},
        {QStringLiteral("QQ音乐网页版"),
         http(s.qqMusicHost, "/musicbox/player/music_player_webqq.html")},
        {QStringLiteral("QQ音乐网页版2"), http(s.qqPlayerHost, "/player/")},
        {QStringLiteral("天天动听"), http(s.ttDongtingHost)},
        {QStringLiteral("百度随心听"), http(s.baiduFmHost)},
        {QStringLiteral("多米音乐"), http(s.duomiHost, "/webradio/duba/")},
        {QStringLiteral("酷我音乐"),
         http(s.kuwoHost, "/webmusic/webmusic2011/hao123/index.jsp?f=jsth")},
        {QStringLiteral("音悦台MV"), http(s.yinyuetaiHost, "/baidu/hao123")},
        {QStringLiteral("豆瓣FM"), http(s.doubanFmHost, "/partner/playerhao123")},
        {QStringLiteral("一听音乐"), http(s.yitingHost, "/api/hao123/")},
    };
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

// "word=" has to stay last, as the search text is appended straight to it. A "&" in the text
// arrives as "%26" and cannot start another parameter.
QString LyricsSearchAddress(const Settings& s, const QString& content) {
    return http(s.lyricsHost,
                "/m?f=ms&rf=top-oldsong&tn=baidump3lyric&ct=150994944&lf=&rn=10&word=") +
           EncodeQueryValue(content);
}

std::vector<LinkEntry> Links(const Settings& s) {
    return {
        {QStringLiteral("访问官方网站"), http(s.makerHost)},
        {QStringLiteral("加入官方Q群"), http(s.groupJoinHost, "/wpa/qunwpa?idkey=") + s.groupKey},
        {QStringLiteral("产品论坛"), http(s.makerHost, "/forum.php?mod=forumdisplay&fid=2")},
        {QStringLiteral("升级高级版"), http(s.makerHost, "/service.php")},
        {QStringLiteral("产品中心"), http(s.makerHost, "/chanpin.php")},
        {QStringLiteral("网页版"), http(s.makerHost, "/melvaro.php")},
        {QStringLiteral("使用协议"), http(s.makerHost, "/agreement.php")},
        {QStringLiteral("访问Melvaro音乐官网"), http(s.makerHost, "/")},
    };
}

// The empty string in the list becomes a blank line below the version once the lines are joined.
QString AboutText(const Settings& s, const QString& version) {
    const QStringList lines{
        QStringLiteral("Melvaro音乐&Melvaro Music3 版本：") + version,
        QString(),
        QStringLiteral("Melvaro俱乐部官网：") + http(s.makerHost, "/"),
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
