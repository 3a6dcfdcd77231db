#pragma once

#include "mpris/MediaState.h"

#include <QObject>

namespace melvaro::mpris {

// The one object the Music page's bridge script sees over the web channel.
// It takes one kind of message, the page's state report, and sends one,
// a command; everything else the channel could carry is ignored.
class MediaChannel : public QObject {
    Q_OBJECT
public:
    explicit MediaChannel(QObject* parent = nullptr);

    const MediaState& state() const { return state_; }
    // Forgets the page's state (a new page is loading).
    void reset();

    // From the page: a JSON state text (see ParseMediaReport).
    Q_INVOKABLE void report(const QString& json);

protected:
    // The web channel lets its scripts call deleteLater on a published
    // object; this one belongs to its bridge and ignores that.
    bool event(QEvent* event) override;

signals:
    // To the page: one of kActions, or "playpause".
    void command(const QString& action);
    // For the program: the state changed.
    void stateChanged();

private:
    MediaState state_;
};

} // namespace melvaro::mpris
