#include "controlbar/X11Desktop.h"

#include "controlbar/BarWindow.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace melvaro::controlbar::x11 {

namespace {

// XF86AudioMute, XF86AudioLowerVolume, XF86AudioRaiseVolume.
xcb_keysym_t keysymOf(VolumeKey key) {
    switch (key) {
    case VolumeKey::Mute:
        return 0x1008FF12;
    case VolumeKey::Down:
        return 0x1008FF11;
    case VolumeKey::Up:
        break;
    }
    return 0x1008FF13;
}

// Replies and errors from xcb are allocated with malloc and belong to the caller, so they need
// free rather than delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Null before the application exists or when Qt runs on another platform. The connection belongs
// to Qt and must not be closed here.
xcb_connection_t* qtConnection() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

std::optional<xcb_keycode_t> keycodeOf(xcb_connection_t* c, xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - first + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, std::uint8_t(count)), nullptr));
    if (map == nullptr || map->keysyms_per_keycode == 0) {
        return std::nullopt;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
    // The table is flat, with keysyms_per_keycode entries for each keycode in turn. With a first
    // keycode of 8 and 7 entries each, index 805 belongs to 8 + 805 / 7 = 123. The first match
    // wins.
    for (int i = 0; i < length; ++i) {
        if (syms[i] == keysym) {
            return xcb_keycode_t(first + i / map->keysyms_per_keycode);
        }
    }
    return std::nullopt;
}

// Only the holder's refusal of our own grab reveals it: the server answers
// BadAccess when another client has the same key grabbed.
bool heldByAnotherClient(xcb_connection_t* c, xcb_window_t root, xcb_keycode_t keycode) {
    // The checked form lets the error be collected here by xcb_request_check, which waits for the
    // server, instead of reaching Qt's event loop.
    const xcb_void_cookie_t grab =
        xcb_grab_key_checked(c, 1, root, 0, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, grab));
    if (error == nullptr) {
        // The grab was only a test; kept, it would take the key away from other programs. The
        // flush sends the release now rather than with some later request.
        xcb_ungrab_key(c, keycode, root, 0);
        xcb_flush(c);
        return false;
    }
    // Other errors say nothing about a holder, so they count as not held.
    return error->error_code == XCB_ACCESS;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    // A failed request yields the none atom rather than an error.
    return reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

bool InjectHeldMediaKey(VolumeKey key) {
    xcb_connection_t* c = qtConnection();
    if (c == nullptr || xcb_connection_has_error(c) != 0) {
        return false;
    }
    // xcb shuts down a connection that sends a request of an extension the server lacks, so this
    // check must come before the fake input. The data is cached by xcb and must not be freed,
    // hence the plain pointer.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (xtest == nullptr || xtest->present == 0) {
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const std::optional<xcb_keycode_t> keycode = keycodeOf(c, keysymOf(key));
    if (screen == nullptr || !keycode || !heldByAnotherClient(c, screen->root, *keycode)) {
        return false;
    }
    // Both halves are needed: without the release the server would go on treating the key as held
    // down.
    xcb_test_fake_input(c, XCB_KEY_PRESS, *keycode, XCB_CURRENT_TIME, screen->root, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, *keycode, XCB_CURRENT_TIME, screen->root, 0, 0, 0);
    xcb_flush(c);
    return true;
}

} // namespace melvaro::controlbar::x11

namespace melvaro::controlbar {

void KeepOffTaskbar(WId window, bool shown) {
    xcb_connection_t* c = x11::qtConnection();
    if (c == nullptr || window == 0) {
        return;
    }
    const auto id = xcb_window_t(window);
    const xcb_atom_t state = x11::internAtom(c, "_NET_WM_STATE");
    const xcb_atom_t skip[] = {x11::internAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                               x11::internAtom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (shown) {
        // A mapped window's state belongs to the window manager: ask it.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        // The message names the bar's window but is sent to the root window, where the window
        // manager listens with the masks given below.
        message.window = id;
        message.type = state;
        message.data.data32[0] = 1; // _NET_WM_STATE_ADD
        message.data.data32[1] = skip[0];
        message.data.data32[2] = skip[1];
        message.data.data32[3] = 1; // a normal application
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        // Before mapping the window sets its state itself; Qt adds its own
        // atoms (above) to what it finds there when it maps the window.
        std::vector<xcb_atom_t> atoms;
        x11::XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
        // A property that is not set comes back with format 0, leaving the list empty.
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
            // The length is in bytes and each atom takes 4, so 12 bytes are 3 atoms.
            atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
        }
        for (const xcb_atom_t atom : skip) {
            // Keeps a repeated call from listing an atom twice.
            if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) {
                atoms.push_back(atom);
            }
        }
        // Replaces the whole property, which is why the states already there were read into the
        // list first.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            std::uint32_t(atoms.size()), atoms.data());
    }
    // Both branches only queue their request; this sends it without waiting for Qt's next flush.
    xcb_flush(c);
}

void KeepPlaceAndAbove(QWidget& bar) {
    // sway names its IPC socket in the environment of every client it starts.
    if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
        qEnvironmentVariableIsEmpty("SWAYSOCK")) {
        return;
    }
    const Qt::WindowFlags flags = bar.windowFlags() | Qt::BypassWindowManagerHint;
    // In place, as for always on top: setWindowFlags would unmap the window.
    bar.overrideWindowFlags(flags);
    if (QWindow* native = bar.windowHandle()) {
        native->setFlags(flags);
    }
}

} // namespace melvaro::controlbar
