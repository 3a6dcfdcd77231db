/*
 * Builds a playlist from a mix of files and folders and steps through it by index. Folders are
 * walked and filtered by file name suffix, while files named directly are taken as they are. The
 * current index is kept apart from the list, so adding files leaves it where it was.
 */
#include "payloads/player/Playlist.h"

#include <QDirIterator>
#include <QFileInfo>

namespace melvaro::payloads {

namespace {

const QStringList kAudioSuffixes{
    QStringLiteral("mp3"),  QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"),
    QStringLiteral("opus"), QStringLiteral("wav"),  QStringLiteral("m4a"), QStringLiteral("aac"),
    QStringLiteral("wma"),  QStringLiteral("ape"),  QStringLiteral("mka"), QStringLiteral("aiff"),
    QStringLiteral("aif"),  QStringLiteral("mp2"),  QStringLiteral("wv"),
};

} // namespace

bool Playlist::IsAudioFile(const QString& path) {
    // The suffix is what follows the last dot, compared in lower case, so "A.FLAC" matches and a
    // name without a dot does not.
    return kAudioSuffixes.contains(QFileInfo(path).suffix().toLower());
}

QStringList Playlist::AudioFilesIn(const QString& folder, int limit) {
    QStringList found;
    // Symbolic links are not followed, so a link cycle cannot trap the walk.
    QDirIterator it(folder, QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // A huge tree with few audio files is not walked to its end either.
    constexpr int kMaxVisited = 200000;
    int visited = 0;
    while (it.hasNext() && found.size() < limit && visited++ < kMaxVisited) {
        const QString path = it.next();
        if (IsAudioFile(path)) {
            found << path;
        }
    }
    // The limit has already cut the list in walk order, so sorting arranges the files that were
    // found first, not the alphabetically first of the whole tree.
    found.sort(Qt::CaseInsensitive);
    return found;
}

int Playlist::add(const QStringList& paths) {
    const auto before = files_.size();
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // The cap is shared by one call: if 4990 files have been added so far, the next folder
            // may add 10. Files named directly use up the cap but are not stopped by it.
            files_ << AudioFilesIn(info.absoluteFilePath(),
                                   qMax(0, kMaxFolderFiles - int(files_.size() - before)));
        } else if (info.isFile()) {
            files_ << info.absoluteFilePath();
        }
    }
    return static_cast<int>(files_.size() - before);
}

void Playlist::clear() {
    files_.clear();
    current_ = -1;
}

void Playlist::setCurrent(int index) {
    // An index outside the list means nothing is chosen.
    current_ = (index >= 0 && index < size()) ? index : -1;
}

int Playlist::nextIndex() const {
    // With nothing chosen, -1 + 1 gives 0, the first entry, unless the list is empty.
    return current_ + 1 < size() ? current_ + 1 : -1;
}

int Playlist::previousIndex() const {
    return current_ > 0 ? current_ - 1 : -1;
}

} // namespace melvaro::payloads
