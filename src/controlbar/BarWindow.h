#pragma once

#include <QWidget>

namespace melvaro::controlbar {

// Keeps the bar's window out of the desktop's taskbars and pagers: panels
// list a utility window unless its window state says to skip it. Does
// nothing where the platform has no such state.
void KeepOffTaskbar(WId window, bool shown);

} // namespace melvaro::controlbar
