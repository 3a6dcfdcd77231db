#include "mpris/MediaState.h"

#include "shared/UntrustedText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace melvaro::mpris {

namespace {

QString cleanText(const QJsonValue& value) {
    if (!value.isString()) {
        return {};
    }
    QString text = WithoutFormatCharacters(value.toString().left(kLongestText));
    for (QChar& c : text) {
        // A control character becomes a space instead of vanishing, so the words on either side
        // stay apart; simplified() then folds runs of spaces and trims the ends.
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    return text.simplified();
}

// The media session gives the artist as one text.
QStringList cleanArtists(const QJsonValue& value) {
    const QString artist = cleanText(value);
    return artist.isEmpty() ? QStringList() : QStringList{artist};
}

QString cleanArtUrl(const QJsonValue& value) {
    if (!value.isString() || value.toString().size() > kLongestArtUrl) {
        return {};
    }
    const QUrl url(value.toString(), QUrl::StrictMode);
    const bool web =
        url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https");
    return url.isValid() && web && !url.host().isEmpty() ? url.toString(QUrl::FullyEncoded)
                                                         : QString();
}

QStringList cleanActions(const QJsonValue& value) {
    QStringList actions;
    for (const QJsonValue item : value.toArray()) {
        const QString action = item.toString();
        if (kActions.contains(action) && !actions.contains(action)) {
            actions << action;
        }
    }
    return actions;
}

MediaState::Status statusOf(const QJsonValue& value) {
    const QString status = value.toString();
    if (status == QStringLiteral("playing")) {
        return MediaState::Status::Playing;
    }
    if (status == QStringLiteral("paused")) {
        return MediaState::Status::Paused;
    }
    return MediaState::Status::Stopped;
}

MediaState::WebAudio webAudioOf(const QJsonValue& value) {
    const QString state = value.toString();
    if (state == QStringLiteral("running")) {
        return MediaState::WebAudio::Running;
    }
    if (state == QStringLiteral("suspended")) {
        return MediaState::WebAudio::Suspended;
    }
    return MediaState::WebAudio::None;
}

// A number of the report within [low, high]; fallback when it is none.
double within(const QJsonValue& value, double low, double high, double fallback) {
    const double d = value.toDouble(fallback);
    return std::isfinite(d) ? std::clamp(d, low, high) : fallback;
}

qint64 microseconds(double seconds) {
    return std::llround(seconds * 1e6);
}

} // namespace

std::optional<MediaState> ParseMediaReport(QByteArrayView json) {
    if (json.size() > kLongestReport) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    MediaState state;
    state.status = statusOf(o.value(QStringLiteral("status")));
    state.title = cleanText(o.value(QStringLiteral("title")));
    state.artists = cleanArtists(o.value(QStringLiteral("artist")));
    state.album = cleanText(o.value(QStringLiteral("album")));
    state.artUrl = cleanArtUrl(o.value(QStringLiteral("artUrl")));
    state.actions = cleanActions(o.value(QStringLiteral("actions")));
    state.webAudio = webAudioOf(o.value(QStringLiteral("webAudio")));
    constexpr double longest = double(kLongestTrackUs) / 1e6;
    const double duration = within(o.value(QStringLiteral("duration")), 0, longest + 1, 0);
    state.lengthUs = duration > longest ? 0 : microseconds(duration);
    const double end = state.lengthUs > 0 ? duration : longest;
    state.positionUs = microseconds(within(o.value(QStringLiteral("position")), 0, end, 0));
    state.rate = within(o.value(QStringLiteral("rate")), kMinimumRate, kMaximumRate, 1.0);
    state.volume = within(o.value(QStringLiteral("volume")), 0, 1, 1.0);
    state.seekable = o.value(QStringLiteral("seekable")).toBool() && state.lengthUs > 0;
    state.hasMedia = o.value(QStringLiteral("hasMedia")).toBool();
    state.seeks = qint64(within(o.value(QStringLiteral("seeks")), 0, 1e15, 0));
    return state;
}

MediaState::Status PlaybackOf(const MediaState& state, bool audible, bool heardBefore) {
    using Status = MediaState::Status;
    if (state.status == Status::Playing) {
        return Status::Playing;
    }
    if (state.webAudio == MediaState::WebAudio::Running && audible) {
        return Status::Playing;
    }
    if (state.status == Status::Paused) {
        return Status::Paused;
    }
    if (state.webAudio == MediaState::WebAudio::Suspended ||
        (state.webAudio == MediaState::WebAudio::Running && heardBefore)) {
        return Status::Paused;
    }
    return Status::Stopped;
}

QString StatusName(MediaState::Status status) {
    switch (status) {
    case MediaState::Status::Playing:
        return QStringLiteral("Playing");
    case MediaState::Status::Paused:
        return QStringLiteral("Paused");
    case MediaState::Status::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

} // namespace melvaro::mpris
