#include "app/DisplayCheck.h"

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace melvaro::app {

namespace {

bool xServerAnswers(const std::string& display) {
    if (display.empty()) {
        return false;
    }
    // The connection Qt would make, authority included; a refused one is
    // as good as none.
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    const bool ok = c != nullptr && xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return ok;
}

bool compositorAnswers(const SessionEnvironment& session) {
    std::string name = session.waylandDisplay;
    if (name.empty()) {
        if (session.sessionType != "wayland") {
            return false;
        }
        name = "wayland-0"; // what the Wayland client library tries then
    }
    const std::string path = name.front() == '/' ? name : session.runtimeDir + '/' + name;
    if (name.front() != '/' && session.runtimeDir.empty()) {
        return false;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool DisplayAnswers(const SessionEnvironment& session) {
    if (session.platformArgument) {
        return true;
    }
    const std::string& platform = session.qpaPlatform;
    if (platform == "xcb") {
        return xServerAnswers(session.x11Display);
    }
    if (platform.rfind("wayland", 0) == 0) {
        return compositorAnswers(session);
    }
    if (!platform.empty()) {
        return true; // offscreen, vnc, ...: Qt's to judge
    }
    return xServerAnswers(session.x11Display) || compositorAnswers(session);
}

} // namespace melvaro::app
