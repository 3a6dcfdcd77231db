#pragma once

#include <QString>
#include <chrono>

namespace melvaro::pageguard {

// True while this process holds the file open (the web engine opens and
// closes its databases on threads of its own, with no signal to tell).
bool ProcessHasOpen(const QString& path);

// Lets the event loop run until the process no longer holds the file open,
// or the time is up.
void WaitUntilClosed(const QString& path, std::chrono::milliseconds bound);

} // namespace melvaro::pageguard
