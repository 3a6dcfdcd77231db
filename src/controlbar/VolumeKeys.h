#pragma once

#include "controlbar/VolumeStep.h"

#include <memory>

namespace melvaro::controlbar {

// One stroke of a volume key on the desktop's master volume. The program
// keeps no volume state; when nothing on the desktop acts on the key, the
// stroke has no effect and nothing is reported.
class VolumeKeys {
public:
    virtual ~VolumeKeys() = default;
    // GUI thread; returns at once, whatever the sound server does.
    virtual void Press(VolumeKey key) = 0;
};

// The platform's volume keys (one source file per platform).
std::unique_ptr<VolumeKeys> MakeDesktopVolumeKeys();

} // namespace melvaro::controlbar
