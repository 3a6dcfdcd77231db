#pragma once

#include "runtime/Runtime.h"

namespace melvaro::mpris {

// Makes the main window's web pages one MPRIS2 player once the window is
// loaded; the player goes with the window.
void RegisterHandlers(Runtime& runtime);

} // namespace melvaro::mpris
