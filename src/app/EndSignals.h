#pragma once

#include <QObject>

class QSocketNotifier;

namespace melvaro::app {

// The requests to end that come as signals: SIGTERM (what a session sends at
// logout, and what `kill` sends), SIGHUP (the terminal went away) and SIGINT
// (Ctrl+C). The handler only notes the signal; endRequested is emitted from
// the event loop, where the program can end in order. A second signal while
// the program winds down ends it at once, as the signal would by default.
class EndSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on; made once, before anything slow.
    explicit EndSignals(QObject* parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

signals:
    void endRequested(int signal);

private:
    void onNotified();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace melvaro::app
