#pragma once

#include <string>

namespace melvaro::app {

// What the process was started with that bears on its window system.
struct SessionEnvironment {
    std::string waylandDisplay;    // WAYLAND_DISPLAY
    std::string sessionType;       // XDG_SESSION_TYPE
    std::string x11Display;        // DISPLAY: Xwayland's, in a Wayland session
    std::string qpaPlatform;       // QT_QPA_PLATFORM: the user's own choice
    bool platformArgument = false; // -platform on the command line
    std::string runtimeDir;        // XDG_RUNTIME_DIR: where a Wayland socket is
};

// Whether to run on X11 through Xwayland in a Wayland session. The windows
// of the program are X11's: fixed places, a bar at the top of the screen
// that stays above the others, opacity, and a minimize that hides to the
// tray; a Wayland compositor places windows itself and tells no client that
// it was minimized. A platform the user chose is kept, and without Xwayland
// (no DISPLAY) Qt chooses.
bool PreferXwayland(const SessionEnvironment& session);

// This process's environment and command line.
SessionEnvironment CurrentSession(int argc, char* argv[]);

} // namespace melvaro::app
