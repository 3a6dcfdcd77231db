#include "payloads/capture/LeaveScreen.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace melvaro::payloads {

void SyncWithWindowSystem() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) {
        return;
    }
    // Any request with a reply: the server answers it after all before it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace melvaro::payloads
