#pragma once

#include "runtime/Runtime.h"
#include "shared/Settings.h"

namespace melvaro::update {

// The update button and the tray menu's update item. A click reads the
// version caption, then fetches and reads the update record on a
// detached worker thread and returns at once; the answer appears later as a
// non-modal message box. GUI thread only. While a check runs (until its
// last box closes or the desktop has taken the download address), another
// call starts nothing and brings that check's box forward. The transfer runs within
// TransferLimits, so every check ends with a box; an error reply or a
// transfer that ran out of time gives the no-information box.
//
// When the runtime goes away while checks still wait on the network, their
// transfers are aborted for the rest of the process (see AbortAllTransfers)
// and the runtime's destruction waits a moment for them to end.
void RegisterHandlers(Runtime& runtime, const Settings& settings);

} // namespace melvaro::update
