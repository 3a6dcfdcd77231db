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
    // A new document is loading: forgets the page's state, and the reports
    // of the document before that are still on their way.
    void expectNewDocument();
    // The load has ended; the document before may still be there (a load
    // that ended in nothing) and reports again.
    void loadEnded();

    // From the page: a JSON state text (see ParseMediaReport) and the name
    // the reporting document's bridge gave itself.
    Q_INVOKABLE void report(const QString& document, const QString& json);

protected:
    // The web channel lets its scripts call deleteLater on a published
    // object; this one belongs to its bridge and ignores that.
    bool event(QEvent* event) override;

signals:
    // To the page: one of kActions, or "seek" (value: seconds), "volume"
    // (0 to 1), "rate", or "report" (asks for its state).
    void command(const QString& action, double value);
    // For the program: the state changed.
    void stateChanged();
    // A report came, changed or not: the page's bridge is connected.
    void reported();

private:
    MediaState state_;
    QString document_;     // that the state is of
    QString leftDocument_; // whose reports are too late
    QElapsedTimer since_;  // the state's report
};

} // namespace melvaro::mpris
