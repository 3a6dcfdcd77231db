#include "app/WindowSystem.h"

#include <cstdlib>
#include <cstring>

namespace melvaro::app {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty variables thus count the same.
    return value != nullptr ? value : "";
}

} // namespace

bool PreferXwayland(const SessionEnvironment& session) {
    // With WAYLAND_DISPLAY=wayland-0 and DISPLAY=:0 alone, this gives true.
    const bool wayland = !session.waylandDisplay.empty() || session.sessionType == "wayland";
    return wayland && !session.x11Display.empty() && session.qpaPlatform.empty() &&
           !session.platformArgument;
}

SessionEnvironment CurrentSession(int argc, char* argv[]) {
    SessionEnvironment session{variable("WAYLAND_DISPLAY"),
                               variable("XDG_SESSION_TYPE"),
                               variable("DISPLAY"),
                               variable("QT_QPA_PLATFORM"),
                               false,
                               variable("XDG_RUNTIME_DIR")};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
            std::strncmp(argv[i], "-platform=", 10) == 0 ||
            std::strncmp(argv[i], "--platform=", 11) == 0) {
            session.platformArgument = true;
        }
    }
    return session;
}

} // namespace melvaro::app
