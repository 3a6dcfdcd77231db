#pragma once

#include "pageguard/PageStates.h"

#include <chrono>

namespace melvaro::pageguard {

struct PageRestDelays {
    std::chrono::milliseconds freeze{std::chrono::seconds(30)};
    std::chrono::milliseconds discard{std::chrono::minutes(5)};
    // A page loaded in the background and never looked at (the help page
    // until 帮助 is pressed) is dropped this soon after it went quiet, or at
    // the freeze if that comes sooner: its renderer holds some 15 MiB for a
    // page no one has seen, and showing it loads it again.
    std::chrono::milliseconds unseen{std::chrono::seconds(5)};
};

struct PageFacts {
    bool visible = false;
    bool audible = false;
    bool loading = false;
    // The engine's own recommendation: Active (keep it running, e.g. it plays
    // or captures), Frozen (may sleep but keep its state: the user typed into
    // it), Discarded (may be dropped).
    PageRest recommended = PageRest::Active;
    // A page loaded in the background and never looked at has nothing the
    // user could miss: it is discarded soon (PageRestDelays::unseen).
    bool everShown = true;
    // How long the page has been hidden and silent without a break.
    std::chrono::milliseconds quietFor{0};
    // The page holds a player that was started (paused now, or ended): a
    // reload would lose its place in the track, or start it playing again
    // by itself. Such a page may sleep but is never discarded.
    bool holdsPlayer = false;
};

// The rest a page should be in now. A page that is seen, heard or still
// loading stays active, one holding a player is frozen at most; a page with a form being filled in
// is kept active by the caller, which asks the page itself before letting it sleep.
PageRest RestFor(const PageFacts& facts, const PageRestDelays& delays);

// How long until RestFor may give a deeper rest than now, so a timer can
// wake up then; nothing when no deeper rest can follow without a change.
std::chrono::milliseconds NextReview(const PageFacts& facts, const PageRestDelays& delays);

} // namespace melvaro::pageguard
