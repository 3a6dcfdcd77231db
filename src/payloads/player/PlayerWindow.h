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
    // Resumes or starts the current entry (the first when none is chosen).
    void play();
    void pause();
    void stop();
    void playNext();
    void playPrevious();
    // Jumps within the current track; not while it loads (see TrackLoader).
    // False when the jump was not made.
    bool seekTo(qint64 ms);
    // 0 to 100, as the volume slider shows it.
    int volume() const;
    void setVolume(int percent);

    const Playlist& playlist() const { return playlist_; }
    QMediaPlayer* player() const { return player_; }
    QString statusText() const;
    // The current entry's title, artists and album: its tags where it has
    // them, cleaned for display; the title falls back to the file's name.
    QString title() const;
    QStringList artists() const;
    QString album() const;

    // The program's icon, drawn here so the program carries no picture file.
    static QIcon ProgramIcon();

signals:
    // The playlist, the current entry or what is known of it changed.
    void changed();
    // The position jumped, to this many milliseconds.
    void seeked(qint64 ms);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void openFiles();
    void openFolder();
    void startTrack(int index, bool keepStatus);
    void skipFailed(int index);
    void onMetaData();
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
    bool failureShown_ = false; // the current entry's failure is on the status line
    // The current entry's tags, cleaned; empty until the player reads them.
    QString tagTitle_;
    QStringList artists_;
    QString album_;
    TrackLoader loader_; // gone before the player, which is a child
};

} // namespace melvaro::payloads
