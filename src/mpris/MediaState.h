#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

namespace melvaro::mpris {

// What a page reports about its playing media. Every field comes from the
// page, so it is checked and cut to size before anyone sees it.
struct MediaState {
    enum class Status { Stopped, Playing, Paused };
    // The page's Web Audio: none, a context running, or only suspended ones
    // that ran before.
    enum class WebAudio { None, Running, Suspended };

    Status status = Status::Stopped; // of its media element or media session
    WebAudio webAudio = WebAudio::None;
    QString title;
    QStringList artists;
    QString album;
    QString artUrl;      // http or https only
    QStringList actions; // media session actions the page handles, of kActions
    qint64 positionUs = 0;
    qint64 lengthUs = 0; // 0: unknown
    double rate = 1.0;
    double volume = 1.0;
    bool seekable = false;
    bool hasMedia = false; // a media element that volume and rate act on
    qint64 seeks = 0;      // grows with each jump in the track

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
// The playback rates a client may ask for; a page's own rate is cut to them.
inline constexpr double kMinimumRate = 0.25;
inline constexpr double kMaximumRate = 4.0;
// A track a page says is longer than this has no known length.
inline constexpr qint64 kLongestTrackUs = qint64(1000) * 3600 * 1000 * 1000;

// The page's report, a JSON object {status, webAudio, title, artist, album,
// artUrl, actions, position, duration (seconds), rate, volume, seekable,
// hasMedia, seeks}; nothing when it is not such an object or too long.
// Unknown statuses count as stopped, unknown actions are dropped, texts lose
// their control characters and are cut to kLongestText, numbers are cut to
// their ranges.
std::optional<MediaState> ParseMediaReport(QByteArrayView json);

// What the desktop is told of a page: its media element's or media
// session's status, else its Web Audio: playing while a context runs and
// the page is heard, paused once it was heard (the page between sounds, or
// suspended).
MediaState::Status PlaybackOf(const MediaState& state, bool audible, bool heardBefore);

// The MPRIS playback status name: "Playing", "Paused" or "Stopped".
QString StatusName(MediaState::Status status);

} // namespace melvaro::mpris
