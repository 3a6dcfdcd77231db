/*
 * Makes the taskbar request a no-op, so callers need no platform check.
 */
#include "controlbar/BarWindow.h"

namespace melvaro::controlbar {

void KeepOffTaskbar(WId, bool) {}

} // namespace melvaro::controlbar
