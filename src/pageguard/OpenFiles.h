#pragma once

#include <QString>
#include <chrono>

namespace melvaro::pageguard {

// Lets the event loop run until the process no longer holds the file open,
// or the time is up. Returns at once where the system cannot tell (the
// engine then gets no extra time to close its databases).
void WaitUntilClosed(const QString& path, std::chrono::milliseconds bound);

} // namespace melvaro::pageguard
