#pragma once

#include "runtime/Runtime.h"

namespace melvaro::desktop {

// Brings the main window back the way the tray's restore item does (out of
// the tray too), then makes sure it is shown, normal and active.
void BringMainWindowForward(Runtime& runtime);

} // namespace melvaro::desktop
