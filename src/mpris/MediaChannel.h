#pragma once

#include "mpris/MediaState.h"

#include <QElapsedTimer>
#include <QObject>

namespace melvaro::mpris {

// The one object a page's bridge script sees over the web channel. It takes
// one kind of message, the page's state report, and sends one, a command;
// everything else the channel could carry is ignored.
class MediaChannel : public QObject {
    Q_OBJECT
public:
    explicit MediaChannel(QObject* parent = nullptr);

    const MediaState& state() const { return state_; }
    // Where the track is now: the reported position, moved on at the
    // track's rate since the report while playing, within the track.
    qint64 positionUs(bool playing) const;
    // Forgets the page's state (a new page is loading).
    void reset();

    // From the page: a JSON state text (see ParseMediaReport).
    Q_INVOKABLE void report(const QString& json);

protected:
    // The web channel lets its scripts call deleteLater on a published
    // object; this one belongs to its bridge and ignores that.
    bool event(QEvent* event) override;

signals:
    // To the page: one of kActions, or "seek" (value: seconds), "volume"
    // (0 to 1) or "rate".
    void command(const QString& action, double value);
    // For the program: the state changed.
    void stateChanged();
    // A report came, changed or not: the page's bridge is connected.
    void reported();

private:
    MediaState state_;
    QElapsedTimer since_; // the state's report
};

} // namespace melvaro::mpris
