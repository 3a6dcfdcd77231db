#include "controlbar/PulseVolume.h"
#include "controlbar/VolumeKeys.h"
#include "controlbar/X11Desktop.h"

namespace melvaro::controlbar {

namespace {

// Where a desktop client holds the media key, the key itself goes to it, so
// the desktop steps the volume and shows its own feedback; elsewhere the
// sound server's default sink is stepped directly.
class LinuxVolumeKeys final : public VolumeKeys {
public:
    void Press(VolumeKey key) override {
        if (x11::InjectHeldMediaKey(key)) {
            return;
        }
        pulse_.Press(key);
    }

private:
    PulseVolume pulse_;
};

} // namespace

std::unique_ptr<VolumeKeys> MakeDesktopVolumeKeys() {
    return std::make_unique<LinuxVolumeKeys>();
}

} // namespace melvaro::controlbar
