/*
 * Turns the build's macros into strings the program can use at run time. Nothing is read from disk
 * or the environment, so changing a value means building again.
 */
#include "shared/Settings.h"

#include <melvaro/BuildSettings.h>

namespace melvaro {

// QStringLiteral works at compile time, so each macro must expand to a string literal. A field
// added to Settings needs its own line here; without one it stays an empty string and nothing
// reports it.
Settings Settings::builtIn() {
    Settings s;
    s.kugouHost = QStringLiteral(MELVARO_HOST_KUGOU);
    s.qqMusicHost = QStringLiteral(MELVARO_HOST_QQMUSIC);
    s.qqPlayerHost = QStringLiteral(MELVARO_HOST_QQPLAYER);
    s.ttDongtingHost = QStringLiteral(MELVARO_HOST_TTDONGTING);
    s.baiduFmHost = QStringLiteral(MELVARO_HOST_BAIDUFM);
    s.duomiHost = QStringLiteral(MELVARO_HOST_DUOMI);
    s.kuwoHost = QStringLiteral(MELVARO_HOST_KUWO);
    s.yinyuetaiHost = QStringLiteral(MELVARO_HOST_YINYUETAI);
    s.doubanFmHost = QStringLiteral(MELVARO_HOST_DOUBANFM);
    s.yitingHost = QStringLiteral(MELVARO_HOST_YITING);
    s.lyricsHost = QStringLiteral(MELVARO_HOST_LYRICS);
    s.makerHost = QStringLiteral(MELVARO_HOST_MAKER);
    s.groupJoinHost = QStringLiteral(MELVARO_HOST_GROUPJOIN);
    s.groupKey = QStringLiteral(MELVARO_GROUP_KEY);
    s.groupNumber = QStringLiteral(MELVARO_GROUP_NUMBER);
    s.contactEmail = QStringLiteral(MELVARO_CONTACT_EMAIL);
    s.bugEmail = QStringLiteral(MELVARO_BUG_EMAIL);
    s.updateHost = QStringLiteral(MELVARO_UPDATE_HOST);
    return s;
}

QString ProgramVersion() {
    return QStringLiteral(MELVARO_VERSION);
}

} // namespace melvaro
