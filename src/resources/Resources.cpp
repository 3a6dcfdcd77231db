/*
 * Exposes the embedded pictures and icons as byte sets. A macro writes one accessor per line of
 * the list below; the first call builds that accessor's static ByteSet over its block, and later
 * calls return the same object.
 */
#include "resources/Resources.h"

#include <cstdint>

// Blocks defined by the sources melvaro_embed generates at build time.
namespace melvaro::res::embedded {
// Used by two accessors, SkinPicture1 and FrameBackground, so replacing this block changes both
// the skin and the default background.
extern const std::uint8_t skin1[];
extern const std::uint8_t skin2[];
extern const std::uint8_t skin3[];
extern const std::uint8_t skin4[];
extern const std::uint8_t skin5[];
extern const std::uint8_t skin6[];
extern const std::uint8_t first_icon[];
extern const std::uint8_t second_icon[];
extern const std::uint8_t frame_title_icon[];
extern const std::uint8_t nav_home[];
extern const std::uint8_t nav_music[];
extern const std::uint8_t nav_editor[];
extern const std::uint8_t nav_settings[];
extern const std::uint8_t nav_help[];
extern const std::uint8_t nav_console[];
extern const std::uint8_t home_group_icon[];
extern const std::uint8_t settings_group_icon[];
extern const std::uint8_t tray_icon[];
extern const std::uint8_t control_bar[];
} // namespace melvaro::res::embedded

namespace melvaro::res {

// Function-local statics: safe to call from other static initialisers.
#define MELVARO_RESOURCE(function, symbol)                                                         \
    const ByteSet& function() {                                                                    \
        static const ByteSet value = ByteSet::constant(embedded::symbol);                          \
        return value;                                                                              \
    }

// Pairs an accessor from the header with a block symbol. A symbol not declared above stops the
// compile, and one that no generated source defines stops the link. Each accessor holds its own
// static, so SkinPicture1 and FrameBackground return two different ByteSet objects over the same
// bytes.
MELVARO_RESOURCE(SkinPicture1, skin1)
MELVARO_RESOURCE(SkinPicture2, skin2)
MELVARO_RESOURCE(SkinPicture3, skin3)
MELVARO_RESOURCE(SkinPicture4, skin4)
MELVARO_RESOURCE(SkinPicture5, skin5)
MELVARO_RESOURCE(SkinPicture6, skin6)
MELVARO_RESOURCE(FirstIcon, first_icon)
MELVARO_RESOURCE(SecondIcon, second_icon)
// The default background is this month's skin; both share one block.
MELVARO_RESOURCE(FrameBackground, skin1)
MELVARO_RESOURCE(FrameTitleIcon, frame_title_icon)
MELVARO_RESOURCE(NavHomeIcon, nav_home)
MELVARO_RESOURCE(NavMusicIcon, nav_music)
MELVARO_RESOURCE(NavEditorIcon, nav_editor)
MELVARO_RESOURCE(NavSettingsIcon, nav_settings)
MELVARO_RESOURCE(NavHelpIcon, nav_help)
MELVARO_RESOURCE(NavConsoleIcon, nav_console)
MELVARO_RESOURCE(HomeGroupIcon, home_group_icon)
MELVARO_RESOURCE(SettingsGroupIcon, settings_group_icon)
MELVARO_RESOURCE(TrayIcon, tray_icon)
MELVARO_RESOURCE(ControlBarBackground, control_bar)

#undef MELVARO_RESOURCE

} // namespace melvaro::res
