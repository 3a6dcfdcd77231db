#include "controlbar/VolumeKeys.h"

namespace melvaro::controlbar {

namespace {

// No way to reach the master volume on this platform: a stroke does nothing.
class NoVolumeKeys final : public VolumeKeys {
public:
    void Press(VolumeKey) override {}
};

} // namespace

std::unique_ptr<VolumeKeys> MakeDesktopVolumeKeys() {
    return std::make_unique<NoVolumeKeys>();
}

} // namespace melvaro::controlbar
