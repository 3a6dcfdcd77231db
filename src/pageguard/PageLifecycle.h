#pragma once

#include "pageguard/PageRest.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWebEnginePage;

namespace melvaro::pageguard {

// Puts a page to rest while nobody sees or hears it: frozen after a short
// quiet spell, discarded after a longer one when the engine agrees, and
// active again, as it was, the moment it is shown. A page that plays, loads
// or has a form being filled in is never put to rest; one holding a paused
// player only sleeps, so it comes back paused where it was. Hours of hidden
// help and lyrics pages then cost neither CPU nor growing memory.
class PageLifecycle : public QObject {
    Q_OBJECT
public:
    PageLifecycle(QWebEnginePage* page, PageRestDelays delays);

    void setDelays(PageRestDelays delays);
    // The page's own media hook tells of a player it started and has not
    // stopped, also one outside the document the guard's question cannot
    // see: the page is then never discarded.
    void setHoldsPlayer(bool holds);
    // The program is about to talk to the page (a media key, say): it wakes
    // up, and its quiet spell starts again.
    void touch();

private:
    PageFacts facts() const;
    void onVisibleChanged(bool visible);
    void onAudibleChanged(bool audible);
    void restartQuietClock();
    void review();
    bool isAsking() const;
    void settle(PageRest rest);
    void wake();

    QPointer<QWebEnginePage> page_;
    PageRestDelays delays_;
    QElapsedTimer quiet_;
    bool everShown_ = false;
    bool reportedPlayer_ = false; // by setHoldsPlayer
    bool documentPlayer_ = false; // the page's answer before it went to sleep
    QTimer timer_;
    // Running while the page is asked whether it is in use; an answer
    // lost to a navigation or an ended renderer is given up after a while.
    QElapsedTimer asking_;
};

} // namespace melvaro::pageguard
