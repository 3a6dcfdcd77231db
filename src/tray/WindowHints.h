#pragma once

#include <QWidget>
#include <functional>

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

// Qt learns where the pointer is from the pointer events the program gets.
// A popup opened before any (on a host's request, the pointer on the host's
// bar) has no place it opened at; from Qt 6.8 on it then takes a press that
// comes after fewer than seven moves over it (a quick move, a tap) for one
// where it opened, and closes without choosing. Follows the program's
// pointer events from the first call on.
void FollowPointerEvents();
// Tells Qt where the pointer is, unless a pointer event since
// FollowPointerEvents has, and calls then once Qt knows, or could not be
// told in time; at once where the platform has no way to tell it. Never
// waits in a loop of its own. A later request replaces one still waiting;
// nothing is called once context has gone.
void MakePointerKnown(QObject* context, std::function<void()> then);
// Whether a pointer event has reached a window of the program since
// FollowPointerEvents. True where the platform has no such events to follow.
bool PointerEventSeen();

} // namespace melvaro::tray
