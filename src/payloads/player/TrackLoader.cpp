#include "payloads/player/TrackLoader.h"

#include <QFile>
#include <QUrl>
#include <utility>

namespace melvaro::payloads {

TrackLoader::TrackLoader(QMediaPlayer* player, QObject* parent) : QObject(parent), player_(player) {
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &TrackLoader::onStatusChanged);
}

void TrackLoader::load(const QString& path) {
    // Qt Multimedia 6.4's GStreamer player deadlocks if it seeks while its
    // decoder thread connects the audio output, which happens while a track
    // loads; setting a source, stopping and seeking all seek. So a new track
    // waits until the one loading has loaded, and only the latest waits.
    // Setting a source also seeks right after starting the new decoder:
    // handed the file as a device, the player reads it through this thread,
    // so the decoder gets no data, and connects nothing, before
    // setSourceDevice() returns.
    if (player_->mediaStatus() == QMediaPlayer::LoadingMedia) {
        if (track_ != nullptr && track_->fileName() == path) {
            requested_.reset();
        } else {
            requested_ = path;
        }
        return;
    }
    requested_.reset();
    if (track_ != nullptr) {
        releaseTrack();
        if (!path.isEmpty()) {
            // The old decoder's reads and seeks reach this thread queued, and
            // the player feeds every track through the same source: one that
            // ran after the next track was handed over would seek in the new
            // file, and its decoder would get the middle of it. Those still
            // queued are run, on no file, before the next track is handed over.
            requested_ = path;
            QMetaObject::invokeMethod(this, &TrackLoader::loadRequested, Qt::QueuedConnection);
        }
        return;
    }
    if (path.isEmpty()) {
        player_->setSource({});
        return;
    }
    auto* file = new QFile(path, player_);
    if (!file->open(QIODevice::ReadOnly)) {
        const QString reason = file->errorString();
        delete file;
        player_->setSource({});
        emit openFailed(reason);
        return;
    }
    track_ = file;
    player_->setSourceDevice(track_, QUrl::fromLocalFile(path));
    player_->play();
}

void TrackLoader::releaseTrack() {
    // Stopping the pipeline ends its decoder threads, so nothing more is
    // queued for the old file once this returns.
    player_->setSource({});
    delete std::exchange(track_, nullptr);
}

void TrackLoader::loadRequested() {
    if (requested_) {
        const QString path = *requested_;
        load(path);
    }
}

void TrackLoader::onStatusChanged(QMediaPlayer::MediaStatus status) {
    // Once the track that was loading has loaded or failed, the one asked
    // for since replaces it; queued, as the player still uses its pipeline
    // after telling.
    if (requested_ && status != QMediaPlayer::LoadingMedia) {
        QMetaObject::invokeMethod(this, &TrackLoader::loadRequested, Qt::QueuedConnection);
    }
}

} // namespace melvaro::payloads
