/*
 * Computes the channel volumes after one key stroke, purely from its arguments.
 */
#include "controlbar/VolumeStep.h"

#include <algorithm>

namespace melvaro::controlbar {

std::vector<std::uint32_t> SteppedChannels(std::span<const std::uint32_t> channels, VolumeKey key) {
    std::vector<std::uint32_t> out(channels.begin(), channels.end());
    if (out.empty() || key == VolumeKey::Mute) {
        return out;
    }
    const std::uint64_t loudest = *std::max_element(out.begin(), out.end());
    // Signed, so a step down from below 1310 goes negative and is clamped to 0 instead of
    // wrapping.
    const std::int64_t moved = key == VolumeKey::Up ? std::int64_t(loudest) + kVolumeStep
                                                    : std::int64_t(loudest) - kVolumeStep;
    const auto target = std::uint64_t(std::clamp<std::int64_t>(moved, 0, kFullVolume));
    // Up from {32768, 16384} has the target 34078 and gives {34078, 17039}. The product is taken
    // in 64 bits, as it would overflow 32.
    for (std::uint32_t& v : out) {
        // A silent set of channels has no balance to keep: all get the target.
        v = loudest == 0 ? std::uint32_t(target) : std::uint32_t(v * target / loudest);
    }
    return out;
}

} // namespace melvaro::controlbar
