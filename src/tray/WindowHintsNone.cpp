#include "tray/WindowHints.h"

namespace melvaro::tray {

void ShowNextInNormalState(WId) {}

void ActivateForUser(QWindow*) {}

bool XEmbedTrayRuns() {
    return false;
}

void FollowPointerEvents() {}

void MakePointerKnown() {}

bool PointerEventSeen() {
    return true;
}

} // namespace melvaro::tray
