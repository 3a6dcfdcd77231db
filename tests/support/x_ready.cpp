// Waits until the test display is ready: "server", the X server answers;
// "wm", also a window manager runs (_NET_SUPPORTING_WM_CHECK names a live
// window that names itself); "desktop", also a system tray owns its
// selection. Says what is missing when the deadline passes.
//
//   melvaro_x_ready <seconds> server|wm|desktop
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <xcb/xcb.h>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.c_str()),
                              nullptr),
        &std::free);
    return reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window a window property names, or none.
xcb_window_t windowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return XCB_WINDOW_NONE;
    }
    xcb_window_t value = XCB_WINDOW_NONE;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

bool windowManagerRuns(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t check = atom(c, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t child = windowProperty(c, root, check);
    // A stale property of a manager that died names a window that is gone or
    // no longer names itself.
    return child != XCB_WINDOW_NONE && windowProperty(c, child, check) == child;
}

bool trayOwned(xcb_connection_t* c, int screen) {
    const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr),
        &std::free);
    return reply != nullptr && reply->owner != XCB_WINDOW_NONE;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <seconds> server|wm|desktop\n", argv[0]);
        return 2;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    const bool needDesktop = std::strcmp(argv[2], "desktop") == 0;
    const bool needWm = needDesktop || std::strcmp(argv[2], "wm") == 0;
    const char* display = std::getenv("DISPLAY");
    bool connected = false;
    bool wm = !needWm;
    bool tray = !needDesktop;
    int screenNumber = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
        connected = xcb_connection_has_error(c) == 0;
        if (connected) {
            xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
            for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
                xcb_screen_next(&it);
            }
            wm = !needWm || windowManagerRuns(c, it.data->root);
            tray = !needDesktop || trayOwned(c, screenNumber);
        }
        xcb_disconnect(c);
        if (connected && wm && tray) {
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::fprintf(stderr, "display %s not ready after %s s:%s%s%s%s\n",
                 display != nullptr ? display : "(unset)", argv[1],
                 connected ? "" : " the X server does not answer;",
                 connected && !wm ? " no window manager runs (_NET_SUPPORTING_WM_CHECK);" : "",
                 connected && !tray ? " no system tray owns its selection (_NET_SYSTEM_TRAY_S" : "",
                 connected && !tray ? (std::to_string(screenNumber) + ");").c_str() : "");
    return 1;
}
