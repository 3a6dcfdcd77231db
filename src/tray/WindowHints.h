#pragma once

#include <QWidget>

namespace melvaro::tray {

// Asks the window manager to map this hidden window in its normal state the
// next time it is shown. An X11 window minimized before it was hidden keeps
// "iconic" as its initial state, and would be minimized again on showing.
// Does nothing where the platform has no such hint.
void ShowNextInNormalState(WId window);

} // namespace melvaro::tray
