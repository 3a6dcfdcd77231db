#include "mpris/MediaChannel.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

namespace melvaro::mpris {

MediaChannel::MediaChannel(QObject* parent) : QObject(parent) {
    since_.start();
}

bool MediaChannel::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete) {
        return true;
    }
    return QObject::event(event);
}

qint64 MediaChannel::positionUs(bool playing) const {
    qint64 at = state_.positionUs;
    if (playing) {
        at += std::llround(double(since_.elapsed()) * 1000.0 * state_.rate);
    }
    const qint64 end = state_.lengthUs > 0 ? state_.lengthUs : kLongestTrackUs;
    return std::clamp<qint64>(at, 0, end);
}

void MediaChannel::expectNewDocument() {
    leftDocument_ = document_;
    since_.start();
    if (state_ != MediaState{}) {
        state_ = MediaState{};
        emit stateChanged();
    }
}

void MediaChannel::loadEnded() {
    leftDocument_.clear();
    emit command(QStringLiteral("report"), 0);
}

void MediaChannel::report(const QString& document, const QString& json) {
    constexpr qsizetype longestName = 64;
    if (json.size() > kLongestReport || document.size() > longestName ||
        (!leftDocument_.isEmpty() && document == leftDocument_)) {
        return;
    }
    leftDocument_.clear();
    document_ = document;
    const std::optional<MediaState> state = ParseMediaReport(json.toUtf8());
    if (state && *state != state_) {
        state_ = *state;
        since_.start();
        emit stateChanged();
    }
    emit reported();
}

} // namespace melvaro::mpris
