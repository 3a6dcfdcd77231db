#include "browser/OpenFiles.h"

namespace melvaro::browser {

// Without a way to list a process's open files the engine gets no extra
// time to close its databases.
bool ProcessHasOpen(const QString&) {
    return false;
}

void WaitUntilClosed(const QString&, std::chrono::milliseconds) {}

} // namespace melvaro::browser
