#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace melvaro::mpris {

// What the Music page reports about its playing media. Every field comes
// from the page, so it is checked and cut to size before anyone sees it.
struct MediaState {
    enum class Status { Stopped, Playing, Paused };

    Status status = Status::Stopped;
    QString title;
    QStringList artists;
    QString album;
    QString artUrl;      // http or https only
    QStringList actions; // media session actions the page handles, of kActions

    bool handles(const QString& action) const { return actions.contains(action); }
    friend bool operator==(const MediaState&, const MediaState&) = default;
};

// The media session actions passed on to the page.
inline const QStringList kActions = {QStringLiteral("play"), QStringLiteral("pause"),
                                     QStringLiteral("previoustrack"), QStringLiteral("nexttrack"),
                                     QStringLiteral("stop")};

// Bounds of a report: the whole JSON text, each text field, the art address.
inline constexpr qsizetype kLongestReport = 16 * 1024;
inline constexpr qsizetype kLongestText = 512;
inline constexpr qsizetype kLongestArtUrl = 2048;

// The page's report, a JSON object {status, title, artist, album, artUrl,
// actions}; nothing when it is not such an object or too long. Unknown
// statuses count as stopped, unknown actions are dropped, texts lose their
// control characters and are cut to kLongestText.
std::optional<MediaState> ParseMediaReport(QByteArrayView json);

// The MPRIS playback status name: "Playing", "Paused" or "Stopped".
QString StatusName(MediaState::Status status);

} // namespace melvaro::mpris
