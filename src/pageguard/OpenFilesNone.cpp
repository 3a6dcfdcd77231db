#include "pageguard/OpenFiles.h"

namespace melvaro::pageguard {

// Without a way to list a process's open files the engine gets no extra
// time to close its databases.
bool ProcessHasOpen(const QString&) {
    return false;
}

void WaitUntilClosed(const QString&, std::chrono::milliseconds) {}

} // namespace melvaro::pageguard
