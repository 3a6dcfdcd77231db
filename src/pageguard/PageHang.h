#pragma once

#include "pageguard/PageStates.h"

#include <chrono>

namespace melvaro::pageguard {

// When a page that stopped answering is offered to the user for ending
// (shown), and when it is stopped without asking (hidden and silent).
struct HangDelays {
    std::chrono::milliseconds offer{std::chrono::seconds(10)};
    std::chrono::milliseconds stop{std::chrono::seconds(30)};
};

struct HangFacts {
    bool visible = false;
    bool audible = false;
    // A page dialog waits in a nested event loop, and answers from every
    // page are held up until it ends: nobody's silence counts meanwhile.
    bool dialogWaiting = false;
    // How long the page's main thread has left a question unanswered.
    std::chrono::milliseconds unanswered{0};
    // The share of looks at its renderer's main thread over that span that
    // found it running or waiting for a core.
    double running = 0.0;
};

// A main thread that answers nothing while it is found running this often
// runs a script that does not end, however busy the machine is; one that
// answers nothing while it sleeps waits for the program (its answer is on
// its way), not for itself.
inline constexpr double kHungRunning = 0.5;

HangVerdict HangVerdictFor(const HangFacts& facts, const HangDelays& delays);

} // namespace melvaro::pageguard
