#pragma once

#include <QWidget>

namespace melvaro::controlbar {

// Keeps the bar's window out of the desktop's taskbars and pagers: panels
// list a utility window unless its window state says to skip it. Does
// nothing where the platform has no such state.
void KeepOffTaskbar(WId window, bool shown);

// Where the window manager would neither leave the bar where it is put nor
// above the other windows, the bar bypasses it. sway's Xwayland centres
// every X11 window and raises the one clicked into, whatever the window
// asks; a window that bypasses the manager (override-redirect) stays at its
// place and above the managed ones. Call before the bar is first shown.
void KeepPlaceAndAbove(QWidget& bar);

} // namespace melvaro::controlbar
