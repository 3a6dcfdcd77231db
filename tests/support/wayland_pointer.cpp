// A pointer for a headless Wayland compositor, which has no input device of
// its own: without one the seat offers no pointer, and no client can be
// clicked. Made through the compositor's virtual pointer protocol
// (zwlr_virtual_pointer_v1, which sway and other wlroots compositors offer),
// it moves and clicks as the lines on the standard input say:
//
//   click <x> <y> <output width> <output height> [left|right]
//
// answering "ok" once the compositor has handled each line. Ends at the end
// of its input, taking the pointer away.
//
//   melvaro_wayland_pointer
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <wayland-client.h>

namespace {

// The two interfaces of the protocol, as its description gives them; only
// the requests used here are sent.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
extern const wl_interface kPointerInterface;
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kPointerInterface};

const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes}, {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes}, {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},
};
const wl_interface kPointerInterface = {"zwlr_virtual_pointer_v1", 1, 5,
                                        kPointerRequests,          0, nullptr};
const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
};
const wl_interface kManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, kManagerRequests, 0, nullptr};

enum PointerRequest : std::uint32_t { MotionAbsolute = 1, Button = 2, Frame = 4 };
constexpr std::uint32_t kLeftButton = 0x110; // BTN_LEFT of linux/input-event-codes.h
constexpr std::uint32_t kRightButton = 0x111;

struct Globals {
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t /*version*/) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, kManagerInterface.name) == 0) {
        globals->manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
    }
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemove};

std::uint32_t now() {
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

void send(wl_proxy* pointer, std::uint32_t opcode, auto... args) {
    wl_proxy_marshal_flags(pointer, opcode, nullptr, wl_proxy_get_version(pointer), 0, args...);
}

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "melvaro_wayland_pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.seat == nullptr || globals.manager == nullptr) {
        std::fprintf(stderr, "melvaro_wayland_pointer: the compositor offers no %s\n",
                     globals.seat == nullptr ? "seat" : "virtual pointer");
        wl_display_disconnect(display);
        return 1;
    }
    auto* pointer =
        wl_proxy_marshal_flags(globals.manager, 0, &kPointerInterface,
                               wl_proxy_get_version(globals.manager), 0, globals.seat, nullptr);
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "melvaro_wayland_pointer: the compositor refused the pointer\n");
        wl_display_disconnect(display);
        return 1;
    }
    std::cout << "ready" << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::string which = "left";
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        words >> command >> x >> y >> width >> height >> which;
        if (command != "click" || !words.eof() || width == 0 || height == 0 || x >= width ||
            y >= height) {
            std::cout << "error: " << line << std::endl;
            continue;
        }
        const std::uint32_t button = which == "right" ? kRightButton : kLeftButton;
        send(pointer, MotionAbsolute, now(), x, y, width, height);
        send(pointer, Frame);
        send(pointer, Button, now(), button, std::uint32_t(1));
        send(pointer, Frame);
        send(pointer, Button, now(), button, std::uint32_t(0));
        send(pointer, Frame);
        const bool handled = wl_display_roundtrip(display) >= 0;
        std::cout << (handled ? "ok" : "error: the compositor went away") << std::endl;
        if (!handled) {
            break;
        }
    }
    // Freed here only: the compositor takes the pointer away with the
    // connection.
    wl_proxy_destroy(pointer);
    wl_proxy_destroy(globals.manager);
    wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
