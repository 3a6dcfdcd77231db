/*
 * Exposes the embedded tool programs as byte sets. One macro expands into a function per block;
 * its first call builds a static ByteSet over the block, and later calls return that same object
 * by reference.
 */
#include "resources/Payloads.h"

#include <cstdint>

// Blocks defined by the sources melvaro_embed generates from the built tools.
namespace melvaro::res::embedded {
extern const std::uint8_t local_music_player[];
extern const std::uint8_t screenshot_tool1[];
extern const std::uint8_t capture_module[];
extern const std::uint8_t screenshot_tool2[];
} // namespace melvaro::res::embedded

namespace melvaro::res {

// The arrays are declared without a bound, so ByteSet::constant receives the block alone and no
// length.
#define MELVARO_PAYLOAD(function, symbol)                                                          \
    const ByteSet& function() {                                                                    \
        static const ByteSet value = ByteSet::constant(embedded::symbol);                          \
        return value;                                                                              \
    }

MELVARO_PAYLOAD(LocalMusicPlayer, local_music_player)
MELVARO_PAYLOAD(ScreenshotTool1, screenshot_tool1)
MELVARO_PAYLOAD(CaptureModule, capture_module)
MELVARO_PAYLOAD(ScreenshotTool2, screenshot_tool2)

#undef MELVARO_PAYLOAD

} // namespace melvaro::res
