/*
 * Ignores both window requests, so a restore rests on property writes.
 */
#include "tray/WindowHints.h"

namespace melvaro::tray {

void ShowNextInNormalState(WId) {}

void ActivateForUser(QWindow*) {}

} // namespace melvaro::tray
