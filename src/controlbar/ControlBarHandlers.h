#pragma once

#include "controlbar/VolumeKeys.h"
#include "runtime/Runtime.h"

#include <memory>

namespace melvaro::controlbar {

// The primary screen's place on the desktop and its width in pixels.
QRect PrimaryScreenGeometry();
int GetScreenWidth();

// Registers the control bar's form and its handlers, the console button that
// opens it, and the six volume buttons (three on the Settings page, three on
// the bar). Without volume keys given, the desktop's own are used.
void RegisterHandlers(Runtime& runtime, std::shared_ptr<VolumeKeys> keys = {});

} // namespace melvaro::controlbar
