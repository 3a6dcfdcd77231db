#include "mpris/MediaState.h"

#include "shared/UntrustedText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace melvaro::mpris {

namespace {

QString cleanText(const QJsonValue& value) {
    if (!value.isString()) {
        return {};
    }
    QString text = WithoutFormatCharacters(value.toString().left(kLongestText));
    for (QChar& c : text) {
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
    return state;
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
