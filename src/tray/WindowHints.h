#pragma once

#include <QWidget>

class QWindow;

namespace melvaro::tray {

// Asks the window manager to map this hidden window in its normal state the
// next time it is shown. An X11 window minimized before it was hidden keeps
// "iconic" as its initial state, and would be minimized again on showing.
// Does nothing where the platform has no such hint.
void ShowNextInNormalState(WId window);

// Gives the window the keyboard focus because the user asked for it (a click
// on the tray icon). A window manager may hold focus back from a program's
// own request when other input came in between (focus stealing prevention);
// asked the way a pager asks, on the user's behalf, it gives it. A window not
// on screen yet is asked for once it is. Does nothing where the platform
// needs no more than QWidget::activateWindow.
void ActivateForUser(QWindow* window);

// Whether an XEmbed tray runs on the screen now: the screen's tray selection
// has an owner, as the display says. QSystemTrayIcon::isSystemTrayAvailable
// also says so from Qt 6.8 on while a StatusNotifierItem watcher runs, where
// an icon Qt made the XEmbed way is not shown. False where the platform has
// no X display (no XEmbed tray there).
bool XEmbedTrayRuns();

} // namespace melvaro::tray
