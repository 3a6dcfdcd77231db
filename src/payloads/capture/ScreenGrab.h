#pragma once

#include <QImage>
#include <QRect>

namespace melvaro::payloads {

// A still picture of one screen, in device pixels, and the screen's place on
// the desktop in logical pixels.
struct ScreenShot {
    QImage image;
    QRect geometry;
};

// The primary screen as it looks now; a null image when the platform gives
// no picture of it.
ScreenShot GrabPrimaryScreen();

} // namespace melvaro::payloads
