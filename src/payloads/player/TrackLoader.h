#pragma once

#include <QMediaPlayer>
#include <QObject>
#include <optional>

class QFile;

namespace melvaro::payloads {

// Hands tracks to a player one at a time, as Qt Multimedia 6.4's GStreamer
// player needs (see load()): each as an open file, a new one only once the
// one loading has loaded, and only the latest of those asked for meanwhile.
class TrackLoader : public QObject {
    Q_OBJECT
public:
    explicit TrackLoader(QMediaPlayer* player, QObject* parent = nullptr);

    // Hands the file to the player and plays it; an empty path stops and
    // unloads. While the player is loading a track, the request waits.
    void load(const QString& path);
    // A newer track waits: what the player says until then is about the
    // track it replaces.
    bool waiting() const { return requested_.has_value(); }

signals:
    // The file could not be opened; the player was left without a source.
    void openFailed(const QString& reason);

private:
    void loadRequested();
    void releaseTrack();
    void onStatusChanged(QMediaPlayer::MediaStatus status);

    QMediaPlayer* player_;
    // The file the player reads, owned by the player so that it outlives the
    // player's use of it.
    QFile* track_ = nullptr;
    std::optional<QString> requested_;
};

} // namespace melvaro::payloads
