#pragma once

#include <QString>

namespace melvaro {

// Build-time settings. The program always runs with builtIn(); tests build
// the application with their own values (hosts on 127.0.0.1, say).
struct Settings {
    QString kugouHost;
    QString qqMusicHost;
    QString qqPlayerHost;
    QString ttDongtingHost;
    QString baiduFmHost;
    QString duomiHost;
    QString kuwoHost;
    QString yinyuetaiHost;
    QString doubanFmHost;
    QString yitingHost;
    QString lyricsHost;
    QString makerHost;
    QString groupJoinHost;
    QString groupKey;
    QString groupNumber;
    QString contactEmail;
    QString bugEmail;
    QString updateHost;

    static Settings builtIn();
};

// The program's version, "3.2.5.0", from the build's project version.
QString ProgramVersion();

} // namespace melvaro
