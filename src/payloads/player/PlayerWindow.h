#pragma once

#include "payloads/player/Playlist.h"
#include "payloads/player/TrackLoader.h"

#include <QMediaPlayer>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

namespace melvaro::payloads {

// The local music player: open files or a folder (or drop them on the
// window), a playlist, play/pause, previous/next, seek, volume, and the
// current title and time. Decoding is the desktop's (Qt Multimedia).
class PlayerWindow : public QWidget {
    Q_OBJECT
public:
    explicit PlayerWindow(QWidget* parent = nullptr);

    // Adds files and folders to the playlist; starts playing the first one
    // added when nothing was playing.
    void addPaths(const QStringList& paths);
    // Shows the entry as the current one at once; the player switches to it
    // as soon as the track it is loading has loaded (see TrackLoader).
    void playIndex(int index);
    void togglePlay();
    void playNext();
    void playPrevious();

    const Playlist& playlist() const { return playlist_; }
    QMediaPlayer* player() const { return player_; }
    QString statusText() const;

    // The program's icon, drawn here so the program carries no picture file.
    static QIcon ProgramIcon();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void openFiles();
    void openFolder();
    void refreshList();
    void showTimes();
    void onStateChanged(QMediaPlayer::PlaybackState state);
    void onStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString& text);
    void showStatus(const QString& text);

    Playlist playlist_;
    QMediaPlayer* player_;
    QAudioOutput* output_;
    QLabel* title_;
    QLabel* time_;
    QSlider* seek_;
    QSlider* volume_;
    QPushButton* playPause_;
    QPushButton* previous_;
    QPushButton* next_;
    QListWidget* list_;
    QLabel* status_;
    bool userSeeking_ = false;
    TrackLoader loader_; // gone before the player, which is a child
};

} // namespace melvaro::payloads
