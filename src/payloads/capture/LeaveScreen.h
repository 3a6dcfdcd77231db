#pragma once

#include <functional>

class QWidget;

namespace melvaro::payloads {

// Calls `then` once `window`, just hidden, has left the screen: its window is
// no longer exposed and the window system has handled every request made
// before (one round trip), and after a short settle in which the windows it
// uncovered, other programs' among them, repaint. A grab of the screen made
// then shows what lies beneath the tool, not the tool. Waits a few seconds at
// most for a window system that never reports the window gone. Nothing is
// called once the window is destroyed.
void AfterLeavingScreen(QWidget* window, std::function<void()> then);

// Returns once the window system has handled every request sent before.
// Does nothing where requests are not queued to a server.
void SyncWithWindowSystem();

} // namespace melvaro::payloads
