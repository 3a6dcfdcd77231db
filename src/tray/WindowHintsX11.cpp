#include "tray/WindowHints.h"

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace melvaro::tray {

namespace {

// WM_HINTS: nine 32-bit fields; flags first, the initial state third.
constexpr std::uint32_t kStateHint = 1u << 1;
constexpr std::uint32_t kNormalState = 1;

} // namespace

void ShowNextInNormalState(WId window) {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr || window == 0) {
        return;
    }
    const auto id = xcb_window_t(window);
    std::array<std::uint32_t, 9> hints{};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    if (reply != nullptr && reply->format == 32) {
        const int length = xcb_get_property_value_length(reply);
        std::memcpy(hints.data(), xcb_get_property_value(reply),
                    std::min<std::size_t>(std::size_t(length), sizeof hints));
    }
    std::free(reply);
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        std::uint32_t(hints.size()), hints.data());
    xcb_flush(c);
}

} // namespace melvaro::tray
