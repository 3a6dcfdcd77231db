#pragma once

#include <chrono>

namespace melvaro::browser {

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
    // Its renderer's processor time over that span, in cores (1.0: one core
    // all the time).
    double cores = 0.0;
};

// A renderer that answers nothing while it keeps a core at least this busy
// runs a script that does not end; one that answers nothing while it idles
// waits for the program (its answer is on its way), not for itself.
inline constexpr double kHungCores = 0.25;

enum class HangVerdict {
    Answering,
    Hung, // offered for ending while shown
    Stop, // hidden and silent: stopped at once
};

HangVerdict HangVerdictFor(const HangFacts& facts, const HangDelays& delays);

} // namespace melvaro::browser
