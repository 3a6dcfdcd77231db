#include "pageguard/PageRest.h"

#include <algorithm>

namespace melvaro::pageguard {

namespace {

std::chrono::milliseconds discardAfter(const PageFacts& facts, const PageRestDelays& delays) {
    return facts.everShown ? delays.discard : delays.freeze;
}

bool mayDiscard(const PageFacts& facts) {
    return facts.recommended == PageRest::Discarded && !facts.holdsPlayer;
}

bool mustStayActive(const PageFacts& facts) {
    return facts.visible || facts.audible || facts.loading || facts.recommended == PageRest::Active;
}

} // namespace

PageRest RestFor(const PageFacts& facts, const PageRestDelays& delays) {
    if (mustStayActive(facts) || facts.quietFor < delays.freeze) {
        return PageRest::Active;
    }
    if (mayDiscard(facts) && facts.quietFor >= discardAfter(facts, delays)) {
        return PageRest::Discarded;
    }
    return PageRest::Frozen;
}

std::chrono::milliseconds NextReview(const PageFacts& facts, const PageRestDelays& delays) {
    using std::chrono::milliseconds;
    if (mustStayActive(facts)) {
        return milliseconds::zero();
    }
    if (facts.quietFor < delays.freeze) {
        return delays.freeze - facts.quietFor;
    }
    if (mayDiscard(facts) && facts.quietFor < discardAfter(facts, delays)) {
        return discardAfter(facts, delays) - facts.quietFor;
    }
    return milliseconds::zero();
}

} // namespace melvaro::pageguard
