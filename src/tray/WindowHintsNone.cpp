#include "tray/WindowHints.h"

namespace melvaro::tray {

void ShowNextInNormalState(WId) {}

void ActivateForUser(QWindow*) {}

bool XEmbedTrayRuns() {
    return false;
}

void FollowPointerEvents() {}

void MakePointerKnown(QObject* /*context*/, std::function<void()> then) {
    then();
}

bool PointerEventSeen() {
    return true;
}

} // namespace melvaro::tray
