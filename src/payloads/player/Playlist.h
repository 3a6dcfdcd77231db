#pragma once

#include <QString>
#include <QStringList>

namespace melvaro::payloads {

// The player's list of files and the one playing. Widget-free.
class Playlist {
public:
    // A folder opened or dropped adds at most this many files.
    static constexpr int kMaxFolderFiles = 5000;

    // By the file name's suffix: the formats the desktop's decoders commonly play.
    static bool IsAudioFile(const QString& path);
    // The audio files in the folder and its subfolders, sorted by path.
    static QStringList AudioFilesIn(const QString& folder, int limit = kMaxFolderFiles);

    // Adds files as they are and the audio files inside folders; returns how
    // many were added.
    int add(const QStringList& paths);
    void clear();

    int size() const { return static_cast<int>(files_.size()); }
    bool isEmpty() const { return files_.isEmpty(); }
    const QString& at(int index) const { return files_.at(index); }
    const QStringList& files() const { return files_; }
    // -1 when nothing is chosen.
    int current() const { return current_; }
    void setCurrent(int index);
    // The neighbours of the current entry, -1 at either end; with none
    // chosen, the next one is the first.
    int nextIndex() const;
    int previousIndex() const;

private:
    QStringList files_;
    int current_ = -1;
};

} // namespace melvaro::payloads
