#pragma once

#include "shared/Settings.h"

namespace melvaro::test {

// The program's settings with every host on a closed local port, so that
// nothing a test starts leaves the machine; the update host may be a test
// server instead.
inline Settings offlineSettings(const QString& updateHost = QStringLiteral("127.0.0.1:9")) {
    Settings s = Settings::builtIn();
    const QString nowhere = QStringLiteral("127.0.0.1:9");
    for (QString* host :
         {&s.kugouHost, &s.qqMusicHost, &s.qqPlayerHost, &s.ttDongtingHost, &s.baiduFmHost,
          &s.duomiHost, &s.kuwoHost, &s.yinyuetaiHost, &s.doubanFmHost, &s.yitingHost,
          &s.lyricsHost, &s.makerHost, &s.groupJoinHost}) {
        *host = nowhere;
    }
    s.updateHost = updateHost;
    return s;
}

} // namespace melvaro::test
