#pragma once

#include "Settings.h"

namespace melvaro::test {

// Settings whose hosts all point at a closed local port, except the update
// host: nothing leaves the machine.
inline Settings UpdateTestSettings(const QString& updateHost) {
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
