#pragma once

#include <QWindow>

namespace melvaro::appearance {

// Shows the whole window, frame included, at the constant opacity alpha/255.
// An alpha outside 0 to 255 counts as 255. False where the platform cannot
// make a window translucent (then nothing changes). On X11 this is the
// window's _NET_WM_WINDOW_OPACITY, which a compositing manager applies.
bool SetWindowTransparency(WId window, int alpha);

} // namespace melvaro::appearance
