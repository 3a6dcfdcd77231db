/*
 * Keeps the last media state that parsed and emits stateChanged() only when a report or a reset
 * really alters it; a report that is too long or does not parse leaves the old state standing.
 */
#include "mpris/MediaChannel.h"

#include <QEvent>

namespace melvaro::mpris {

MediaChannel::MediaChannel(QObject* parent) : QObject(parent) {}

bool MediaChannel::event(QEvent* event) {
    if (event->type() == QEvent::DeferredDelete) {
        return true;
    }
    return QObject::event(event);
}

void MediaChannel::reset() {
    if (state_ != MediaState{}) {
        state_ = MediaState{};
        emit stateChanged();
    }
}

void MediaChannel::report(const QString& json) {
    if (json.size() > kLongestReport) {
        return;
    }
    const std::optional<MediaState> state = ParseMediaReport(json.toUtf8());
    if (state && *state != state_) {
        state_ = *state;
        emit stateChanged();
    }
}

} // namespace melvaro::mpris
