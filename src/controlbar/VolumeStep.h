#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace melvaro::controlbar {

// The virtual key codes of the three volume keys; only the low byte counts.
enum class VolumeKey : std::uint8_t { Mute = 173, Down = 174, Up = 175 };

// Channel volumes on the sound server's scale, where kFullVolume is 100 %.
inline constexpr std::uint32_t kFullVolume = 0x10000;
// One key stroke moves the volume by 2 % of full volume.
inline constexpr std::uint32_t kVolumeStep = kFullVolume / 50;

// The channels after one volume key stroke: the loudest channel moves by one
// step, clamped to 0..full, and the others keep their balance to it. A mute
// key or an empty list leaves them as they are.
std::vector<std::uint32_t> SteppedChannels(std::span<const std::uint32_t> channels, VolumeKey key);

} // namespace melvaro::controlbar
