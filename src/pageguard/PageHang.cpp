#include "pageguard/PageHang.h"

namespace melvaro::pageguard {

HangVerdict HangVerdictFor(const HangFacts& facts, const HangDelays& delays) {
    if (facts.dialogWaiting || facts.running < kHungRunning || facts.unanswered < delays.offer) {
        return HangVerdict::Answering;
    }
    // A hung page that still plays keeps playing until the user decides.
    if (!facts.visible && !facts.audible && facts.unanswered >= delays.stop) {
        return HangVerdict::Stop;
    }
    return HangVerdict::Hung;
}

} // namespace melvaro::pageguard
