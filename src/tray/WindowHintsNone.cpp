#include "tray/WindowHints.h"

namespace melvaro::tray {

void ShowNextInNormalState(WId) {}

void ActivateForUser(QWindow*) {}

bool XEmbedTrayRuns() {
    return false;
}

} // namespace melvaro::tray
