#include "payloads/capture/ScreenGrab.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace melvaro::payloads {

ScreenShot GrabPrimaryScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    // Window 0 is the whole desktop; the screen's own geometry cuts it down.
    const QRect geometry = screen->geometry();
    const QPixmap pixmap =
        screen->grabWindow(0, geometry.x(), geometry.y(), geometry.width(), geometry.height());
    return {pixmap.toImage(), geometry};
}

} // namespace melvaro::payloads
