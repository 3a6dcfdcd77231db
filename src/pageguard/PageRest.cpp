#include "pageguard/PageRest.h"

#include <algorithm>

namespace melvaro::pageguard {

namespace {

std::chrono::milliseconds discardAfter(const PageFacts& facts, const PageRestDelays& delays) {
    return facts.everShown ? delays.discard : std::min(delays.unseen, delays.freeze);
}

bool mayDiscard(const PageFacts& facts) {
    return facts.recommended == PageRest::Discarded && !facts.holdsPlayer;
}

bool mustStayActive(const PageFacts& facts) {
    return facts.visible || facts.audible || facts.loading || facts.recommended == PageRest::Active;
}

} // namespace

PageRest RestFor(const PageFacts& facts, const PageRestDelays& delays) {
    if (mustStayActive(facts)) {
        return PageRest::Active;
    }
    if (mayDiscard(facts) && facts.quietFor >= discardAfter(facts, delays)) {
        return PageRest::Discarded;
    }
    return facts.quietFor < delays.freeze ? PageRest::Active : PageRest::Frozen;
}

std::chrono::milliseconds NextReview(const PageFacts& facts, const PageRestDelays& delays) {
    using std::chrono::milliseconds;
    if (mustStayActive(facts) || RestFor(facts, delays) == PageRest::Discarded) {
        return milliseconds::zero(); // no change to wait for, or no deeper rest
    }
    // The nearer of the two depths still to come.
    milliseconds next = milliseconds::max();
    if (facts.quietFor < delays.freeze) {
        next = delays.freeze - facts.quietFor;
    }
    if (mayDiscard(facts) && facts.quietFor < discardAfter(facts, delays)) {
        next = std::min(next, discardAfter(facts, delays) - facts.quietFor);
    }
    return next == milliseconds::max() ? milliseconds::zero() : next;
}

} // namespace melvaro::pageguard
