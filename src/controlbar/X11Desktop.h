#pragma once

#include "controlbar/VolumeStep.h"

namespace melvaro::controlbar::x11 {

// When the program runs on X11 and another client has grabbed the media key
// of this volume key on the root window (a desktop's key daemon does), sends
// it one press and one release through XTest and returns true. False, having
// sent nothing, when no client holds the key or there is no X11 display.
bool InjectHeldMediaKey(VolumeKey key);

} // namespace melvaro::controlbar::x11
